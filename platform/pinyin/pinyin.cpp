#include "pinyin.h"

#include <QFile>

#include <unicode/translit.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pinyin {
namespace {

// Decodes UTF-8 that is known to be valid: the tables are built into the program.
std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size() / 3 + 1);
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    for (int k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += c;
    i += size_t(n);
  }
  return out;
}

// Texts and their initials, one letter per character. The texts of one length lie side by side in
// one sorted block, so that a lookup is a binary search and the table takes little more memory
// than its text (a map of strings took ten times as much).
class WordTable {
 public:
  void add(std::u32string_view text, std::string_view letters) {
    if (text.empty() || letters.size() != text.size()) return;  // a bad row loses its own reading only
    if (blocks_.size() <= text.size()) blocks_.resize(text.size() + 1);
    blocks_[text.size()].texts += text;
    blocks_[text.size()].letters += letters;
    unsigned char& most = longest_[text.front()];
    most = static_cast<unsigned char>(std::max<size_t>(most, std::min<size_t>(text.size(), 255)));
  }

  void sort() {
    for (size_t n = 1; n < blocks_.size(); ++n) {
      Block& b = blocks_[n];
      std::vector<size_t> order(b.letters.size() / n);
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return b.text(x, n) < b.text(y, n); });
      Block sorted;
      for (size_t i : order) {
        sorted.texts += b.text(i, n);
        sorted.letters += std::string_view(b.letters).substr(i * n, n);
      }
      b = std::move(sorted);
    }
  }

  // The initials of text, or an empty view when the table does not hold it.
  std::string_view find(std::u32string_view text) const {
    const size_t n = text.size();
    if (n == 0 || n >= blocks_.size()) return {};
    const Block& b = blocks_[n];
    size_t low = 0, high = b.letters.size() / n;
    while (low < high) {
      const size_t mid = low + (high - low) / 2;
      const int order = b.text(mid, n).compare(text);
      if (order == 0) return std::string_view(b.letters).substr(mid * n, n);
      if (order < 0)
        low = mid + 1;
      else
        high = mid;
    }
    return {};
  }

  // The length of the longest text that starts with c (0: none).
  size_t longestFrom(char32_t c) const {
    const auto it = longest_.find(c);
    return it == longest_.end() ? 0 : it->second;
  }

  // Rows of "text<TAB>value" from a built-in file; '#' lines are notes. The value gives the
  // initials: as written, or the first letters of its syllables.
  enum class Value { Initials, Syllables };
  void load(const QString& path, Value value) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("pinyin table missing: " + path.toStdString());
    const QByteArray data = f.readAll();
    std::string_view rest(data.constData(), size_t(data.size()));
    while (!rest.empty()) {
      const size_t end = std::min(rest.find('\n'), rest.size());
      std::string_view line = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      const size_t tab = line.find('\t');
      if (line.empty() || line.front() == '#' || tab == std::string_view::npos) continue;
      const std::string_view field = line.substr(tab + 1);
      std::string letters;
      for (size_t k = 0; k < field.size(); ++k) {
        const char c = field[k];
        if (value == Value::Syllables && k > 0 && field[k - 1] != ' ') continue;
        if (c >= 'a' && c <= 'z')
          letters += char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
          letters += c;
      }
      add(decodeUtf8(line.substr(0, tab)), letters);
    }
    sort();
  }

 private:
  struct Block {
    std::u32string texts;  // each text of the block's length, one after the other
    std::string letters;
    std::u32string_view text(size_t i, size_t n) const { return std::u32string_view(texts).substr(i * n, n); }
  };
  std::vector<Block> blocks_;  // by text length
  std::unordered_map<char32_t, unsigned char> longest_;
};

struct Table {
  WordTable words;
  WordTable surnames;

  Table() {
    words.load(QStringLiteral(":/pinyin/words.tsv"), WordTable::Value::Initials);
    surnames.load(QStringLiteral(":/pinyin/surnames.tsv"), WordTable::Value::Syllables);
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

QString translit(const QString& s) {
  icu::UnicodeString u(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
  transliterator().transliterate(u);
  return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
}

// ICU's initial of one character, or 0 when its reading gives no letter. Transliterating is slow
// and names repeat few characters, so each character is read once per process: the Han blocks lie
// below U+40000, and a slot holds the letter + 1 once known (two threads may both fill one, alike).
char icuLetter(char32_t c) {
  static std::atomic<unsigned char> known[0x40000] = {};
  if (c < std::size(known))
    if (const unsigned char k = known[c].load(std::memory_order_relaxed)) return char(k - 1);
  const QString reading = translit(QString::fromUcs4(&c, 1)).trimmed();
  char letter = 0;
  if (!reading.isEmpty() && reading.front().unicode() < 128 && reading.front().isLetter())
    letter = char(reading.front().toUpper().unicode());
  if (c < std::size(known)) known[c].store((unsigned char)(letter + 1), std::memory_order_relaxed);
  return letter;
}

// Characters no word covers: ICU's reading of each alone; one without a letter is kept.
void appendIcu(std::u32string_view run, QString& out) {
  for (char32_t c : run) {
    if (const char letter = icuLetter(c))
      out += QLatin1Char(letter);
    else
      out += QString::fromUcs4(&c, 1);
  }
}

// The initials of the longest word of the table at the start of run (empty: none).
std::string_view longestWord(const Table& t, std::u32string_view run) {
  for (size_t n = std::min(run.size(), t.words.longestFrom(run.front())); n > 0; --n)
    if (const std::string_view letters = t.words.find(run.substr(0, n)); !letters.empty()) return letters;
  return {};
}

// A run of Han characters: known words the longest first, ICU for the characters between them.
void appendRun(const Table& t, std::u32string_view run, QString& out) {
  size_t plain = 0;  // start of the characters no word has covered yet
  size_t i = 0;
  while (i < run.size()) {
    const std::string_view word = longestWord(t, run.substr(i));
    if (word.empty()) {
      ++i;
      continue;
    }
    appendIcu(run.substr(plain, i - plain), out);
    out += QLatin1String(word.data(), qsizetype(word.size()));
    i += word.size();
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
    if (const std::string_view letters = t.surnames.find(run.substr(0, n)); !letters.empty()) {
      out += QLatin1String(letters.data(), qsizetype(letters.size()));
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
