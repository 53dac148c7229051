// Currency members of the regulator's taxonomy and the ISO 4217 codes the
// units of monetary cells take from them: an open axis of currencies keys
// its items by such members, and its monetary cells state their amounts in
// the currency of their item.
#pragma once

#include <string>
#include <string_view>

namespace tarq {

// The alphabetic ISO 4217 code of a currency dimension member such as
// "mem-int:Valyuta_008AllLekMember" ("ALL"). The member must match exactly,
// letter case included; any other text, the empty one too, gives "".
std::string MapCurrencyMember(std::string_view member);

}  // namespace tarq
