#include "pinyin.h"

#include <QFile>
#include <QList>
#include <QStringList>

#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pinyin {
namespace {

// Words are looked up by views into the text, so the maps take views without building a key.
struct ViewHash {
  using is_transparent = void;
  size_t operator()(std::u32string_view s) const { return std::hash<std::u32string_view>{}(s); }
};
using WordMap = std::unordered_map<std::u32string, std::string, ViewHash, std::equal_to<>>;

std::string firstLetters(const QString& syllables) {
  std::string out;
  for (const QString& s : syllables.split(QLatin1Char(' '), Qt::SkipEmptyParts)) out += char(s.front().toUpper().unicode());
  return out;
}

struct Table {
  WordMap words;
  std::unordered_map<char32_t, int> longestFrom;  // the longest word that starts with a character
  WordMap surnames;

  // Rows of "text<TAB>value"; '#' lines are notes. A row whose value does not give one letter per
  // character is left out, so a bad row can only lose a reading, never shift the others.
  static void load(const QString& path, WordMap& into, bool syllables, std::unordered_map<char32_t, int>* longest) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("pinyin table missing: " + path.toStdString());
    for (const QByteArray& line : f.readAll().split('\n')) {
      if (line.isEmpty() || line.startsWith('#')) continue;
      const qsizetype tab = line.indexOf('\t');
      if (tab <= 0) continue;
      const std::u32string text = QString::fromUtf8(line.left(tab)).toStdU32String();
      const QString value = QString::fromUtf8(line.mid(tab + 1)).trimmed();
      std::string letters = syllables ? firstLetters(value) : value.toStdString();
      if (letters.size() != text.size()) continue;
      if (longest) {
        int& n = (*longest)[text.front()];
        n = std::max(n, int(text.size()));
      }
      into.emplace(text, std::move(letters));
    }
  }

  Table() {
    load(QStringLiteral(":/pinyin/words.tsv"), words, false, &longestFrom);
    load(QStringLiteral(":/pinyin/surnames.tsv"), surnames, true, nullptr);
  }
};

const Table& table() {
  static const Table t;
  return t;
}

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

// The reading of one syllable token: its first ASCII letter upper-cased, or nothing.
QString initialOf(const QString& token) {
  if (token.isEmpty()) return {};
  const QChar c = token.front();
  if (c.unicode() < 128 && c.isLetter()) return c.toUpper();
  return {};
}

QString translit(const QString& s) {
  icu::UnicodeString u(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
  transliterator().transliterate(u);
  return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
}

// Characters no word covers, read by ICU: as a whole when the reading splits into one syllable
// per character (ICU knows a few words of its own), else one character at a time.
void appendIcu(std::u32string_view run, QString& out) {
  if (run.empty()) return;
  const QString text = QString::fromUcs4(run.data(), qsizetype(run.size()));
  const QStringList syllables = translit(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (syllables.size() == qsizetype(run.size())) {
    for (size_t i = 0; i < run.size(); ++i) {
      const QString letter = initialOf(syllables[qsizetype(i)]);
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

// The longest word of the table at the start of run, or nullptr.
const std::string* longestWord(const Table& t, std::u32string_view run, size_t& length) {
  const auto most = t.longestFrom.find(run.front());
  if (most == t.longestFrom.end()) return nullptr;
  for (size_t n = std::min(run.size(), size_t(most->second)); n > 0; --n) {
    const auto hit = t.words.find(run.substr(0, n));
    if (hit != t.words.end()) {
      length = n;
      return &hit->second;
    }
  }
  return nullptr;
}

// A run of Han characters: known words the longest first, ICU for the characters between them.
void appendRun(const Table& t, std::u32string_view run, QString& out) {
  size_t plain = 0;  // start of the characters no word has covered yet
  size_t i = 0;
  while (i < run.size()) {
    size_t length = 0;
    const std::string* word = longestWord(t, run.substr(i), length);
    if (!word) {
      ++i;
      continue;
    }
    appendIcu(run.substr(plain, i - plain), out);
    out += QLatin1String(word->data(), qsizetype(word->size()));
    i += length;
    plain = i;
  }
  appendIcu(run.substr(plain), out);
}

// A name's first Han characters: a surname of the table (two characters before one), else the
// first character read alone, so that the given name never joins it into a word. Returns how many
// characters it read.
size_t appendSurname(const Table& t, std::u32string_view run, QString& out) {
  for (size_t n : {size_t(2), size_t(1)}) {
    if (run.size() < n) continue;
    const auto hit = t.surnames.find(run.substr(0, n));
    if (hit != t.surnames.end()) {
      out += QLatin1String(hit->second.data(), qsizetype(hit->second.size()));
      return n;
    }
  }
  appendRun(t, run.substr(0, 1), out);
  return 1;
}

}  // namespace

QString initials(const QString& text, Text kind) {
  const Table& t = table();
  const std::u32string chars = text.toStdU32String();
  QString out;
  out.reserve(text.size());
  bool surnameRead = kind != Text::PersonName;
  size_t i = 0;
  while (i < chars.size()) {
    if (!isHan(chars[i])) {
      out += QString::fromUcs4(&chars[i], 1);
      ++i;
      continue;
    }
    size_t end = i;
    while (end < chars.size() && isHan(chars[end])) ++end;
    std::u32string_view run = std::u32string_view(chars).substr(i, end - i);
    if (!surnameRead) {
      run.remove_prefix(appendSurname(t, run, out));
      surnameRead = true;
    }
    appendRun(t, run, out);
    i = end;
  }
  return out;
}

}  // namespace pinyin
