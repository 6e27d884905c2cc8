#include "pinyin.h"

#include <QList>
#include <QStringList>

#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

namespace pinyin {
namespace {

// Transliterators are not meant to be shared between threads; the server calls this from every
// connection thread, so each thread builds its own once.
const icu::Transliterator& transliterator() {
  thread_local std::unique_ptr<icu::Transliterator> t = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !made)
      throw std::runtime_error(std::string("ICU Han-Latin transliterator unavailable: ") + u_errorName(status));
    return made;
  }();
  return *t;
}

bool isHan(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  return uscript_getScript(UChar32(c), &status) == USCRIPT_HAN && U_SUCCESS(status);
}

icu::UnicodeString toIcu(const QString& s) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString& s) {
  return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

// The reading of one syllable token: its first ASCII letter upper-cased, or nothing.
QString initialOf(const QString& token) {
  if (token.isEmpty()) return {};
  const QChar c = token.front();
  if (c.unicode() < 128 && c.isLetter()) return c.toUpper();
  return {};
}

QString translit(const QString& s) {
  icu::UnicodeString u = toIcu(s);
  transliterator().transliterate(u);
  return fromIcu(u);
}

// A run of Han characters: read as a whole when the reading splits into one syllable per
// character, else one character at a time.
void appendRun(const QList<char32_t>& run, QString& out) {
  QString text;
  for (char32_t c : run) text += QString::fromUcs4(&c, 1);
  const QStringList syllables = translit(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (syllables.size() == run.size()) {
    for (qsizetype i = 0; i < run.size(); ++i) {
      const QString letter = initialOf(syllables[i]);
      out += letter.isEmpty() ? QString::fromUcs4(&run[i], 1) : letter;
    }
    return;
  }
  for (char32_t c : run) {
    const QString one = QString::fromUcs4(&c, 1);
    const QString letter = initialOf(translit(one).trimmed());
    out += letter.isEmpty() ? one : letter;
  }
}

}  // namespace

QString initials(const QString& text) {
  QString out;
  out.reserve(text.size());
  QList<char32_t> run;
  for (char32_t c : text.toUcs4()) {
    if (isHan(c)) {
      run.append(c);
      continue;
    }
    if (!run.isEmpty()) {
      appendRun(run, out);
      run.clear();
    }
    out += QString::fromUcs4(&c, 1);
  }
  if (!run.isEmpty()) appendRun(run, out);
  return out;
}

}  // namespace pinyin
