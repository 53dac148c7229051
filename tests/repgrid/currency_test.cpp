// Currency members to the unit codes of monetary cells.
#include <gtest/gtest.h>

#include "repgrid/currency.h"

namespace tarq {
namespace {

// The cases span the member list; for most, the expected code is the three letters after the
// digits uppercased, so "643Rub" gives "RUB".
TEST(MapCurrencyMemberTest, MembersGiveTheirCodes) {
  const struct {
    const char* member;
    const char* code;
  } cases[] = {
      {"mem-int:Valyuta_008AllLekMember", "ALL"},
      {"mem-int:Valyuta_144LkrSHriLankijskayaRupiyaMember", "LKR"},
      {"mem-int:Valyuta_643RubRossijskijRublMember", "RUB"},
      {"mem-int:Valyuta_840UsdDollarSshaMember", "USD"},
      {"mem-int:Valyuta_940UyiUrugvajskoePesoVIndeksirovannyxEdiniczaxMember", "UYI"},
      {"mem-int:Valyuta_960XdrSdrSpeczialnyePravaZaimstvovaniyaMember", "XDR"},
      {"mem-int:Valyuta_978EurEvroMember", "EUR"},
      {"mem-int:Valyuta_986BrlBrazilskijRealMember", "BRL"},
      // The two whose codes are not their members' letters.
      {"mem-int:Valyuta_800UgxUgandijskijSHillingMember", "UGS"},
      {"mem-int:Valyuta_858UyuUrugvajskoePesoMember", "UYP"},
  };
  // The member is streamed into the failure message so a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(MapCurrencyMember(c.member), c.code) << c.member;
}

// Matching is exact and case-sensitive: changed letter case, another or missing prefix, leading or
// trailing blanks, a member without digits and letters, an unlisted member or a bare code all give
// an empty string.
TEST(MapCurrencyMemberTest, AnythingButAnExactMemberGivesNothing) {
  const char* const texts[] = {
      "",
      "mem-int:Valyuta_008alllekMember",
      "MEM-INT:VALYUTA_008ALLLEKMEMBER",
      "mem-int:Valyuta_008AllLekmember",
      "mem:Valyuta_008AllLekMember",
      "Valyuta_008AllLekMember",
      "008AllLek",
      " mem-int:Valyuta_008AllLekMember",
      "mem-int:Valyuta_008AllLekMember ",
      "mem-int:Valyuta_Member",
      "mem-int:Valyuta_999XxxNichtoMember",
      "USD",
  };
  // Quotes around the text make blanks and the empty input visible when a case fails.
  for (const char* text : texts) EXPECT_EQ(MapCurrencyMember(text), "") << '"' << text << '"';
}

}  // namespace
}  // namespace tarq
