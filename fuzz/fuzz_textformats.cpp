// The readers of the text formats on any text. Splitting keeps every piece, so joining the pieces
// gives the text back; an item read never holds its format's separators.
#include "common/textformats.h"

#include <cstdint>
#include <cstdlib>

using namespace common;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

  if (ReadRecordListText(text).join(kRecordSeparator) != text) std::abort();
  if (ReadPipeText(text).join(kPipeSeparator) != text) std::abort();

  const TextItems items = ReadRecordText(text);
  for (const TextItem& item : items) {
    for (const QString& part : {item.name, item.value})
      if (part.contains(kFieldSeparator) || part.contains(kValueSeparator)) std::abort();
  }
  BuildRecordText(items);
  for (const QString& record : ReadRecordListText(text)) ReadRecordText(record);

  const NameValueText options(text);
  for (const TextItem& item : options.items()) {
    if (item.name.contains(kNameValueSign) || item.name.contains(kPipeSeparator) || item.value.contains(kPipeSeparator))
      std::abort();
    if (!options.contains(item.name)) std::abort();
  }
  NameValueText::build(options.items());
  options.value(text.left(8));
  return 0;
}
