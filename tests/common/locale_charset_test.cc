/*
 * Checks how charset_named reads a locale name: UTF-8 counts with or without its hyphen and in
 * either case, an "@" suffix changes nothing, another codeset gives kOther, and none gives kPlain.
 */
#include "common/locale_charset.h"

#include <gtest/gtest.h>

namespace vmsel {
namespace {

TEST(LocaleCharset, FromTheNameOfALocaleTheMachineLacks) {
  struct Case {
    const char* name;
    Charset want;
  } cases[] = {
      {nullptr, Charset::kPlain},
      {"", Charset::kPlain},
      {"C", Charset::kPlain},
      {"POSIX", Charset::kPlain},
      {"en_US", Charset::kPlain},
      {"en_US.UTF-8", Charset::kUtf8},
      {"de_DE.utf8", Charset::kUtf8},
      {"C.UTF-8", Charset::kUtf8},
      {"sr_RS.UTF-8@latin", Charset::kUtf8},
      {"de_DE.ISO-8859-1", Charset::kOther},
      {"de_DE.ISO-8859-15@euro", Charset::kOther},
      {"ja_JP.eucJP", Charset::kOther},
  };
  // The null name needs a substitute, as it can't be streamed as a C string.
  for (const Case& c : cases)
    EXPECT_EQ(charset_named(c.name), c.want) << (c.name != nullptr ? c.name : "(none)");
}

}  // namespace
}  // namespace vmsel
