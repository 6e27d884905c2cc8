/*
 * Reads a written workbook back by unpacking it in memory and then parsing the XML parts it needs.
 * readSheet calls unzip, loads the shared string table first because cells refer to it by index,
 * and then walks the sheet cell by cell. A file that cannot be opened, or one without the sheet
 * part, gives an empty map.
 */
#include "workbookcells.h"

#include <QFile>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>

namespace workbookcells {

// The entries of a zip file by name.
std::map<QString, QByteArray> unzip(const QString& path) {
  std::map<QString, QByteArray> out;
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK) {
    archive_read_free(a);
    return out;
  }
  archive_entry* e = nullptr;
  while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    QByteArray data;
    char buffer[65536];
    la_ssize_t n = 0;
    while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0) data.append(buffer, n);
    out[QString::fromUtf8(archive_entry_pathname(e))] = data;
  }
  archive_read_free(a);
  return out;
}

// The text cells of the first sheet, inline or shared strings alike.
Cells readSheet(const QString& path) {
  const auto files = unzip(path);
  QStringList shared;
  if (auto it = files.find("xl/sharedStrings.xml"); it != files.end()) {
    QXmlStreamReader x(it->second);
    QString current;
    while (!x.atEnd()) {
      x.readNext();
      // One item may hold several t runs; they are joined until the item ends, so the list index
      // stays equal to the item's position.
      if (x.isStartElement() && x.name() == u"si") current.clear();
      if (x.isStartElement() && x.name() == u"t") current += x.readElementText();
      if (x.isEndElement() && x.name() == u"si") shared << current;
    }
  }
  Cells cells;
  auto it = files.find("xl/worksheets/sheet1.xml");
  if (it == files.end()) return cells;
  QXmlStreamReader x(it->second);
  QString ref, type, text;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement() && x.name() == u"c") {
      ref = x.attributes().value("r").toString();
      type = x.attributes().value("t").toString();
      text.clear();
    } else if (x.isStartElement() && (x.name() == u"t" || x.name() == u"v")) {
      text += x.readElementText();
    } else if (x.isEndElement() && x.name() == u"c") {
      int col = 0, i = 0;
      // Column letters count in base 26 with A as 1: for AB12, A gives 1, B gives 1 * 26 + 2 = 28,
      // and the remaining digits give row 12, so the key is {12, 28}.
      for (; i < ref.size() && ref[i].isLetter(); ++i) col = col * 26 + (ref[i].unicode() - 'A' + 1);
      const int row = ref.mid(i).toInt();
      // For type s the collected text is an index into the shared strings; an index out of range
      // yields an empty string.
      cells[{row, col}] = type == "s" ? shared.value(text.toInt()) : text;
    }
  }
  return cells;
}

}  // namespace workbookcells
