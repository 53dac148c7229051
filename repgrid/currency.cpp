// The currency members the taxonomy defines, each with its unit code.
#include "repgrid/currency.h"

#include <iterator>
#include <string>
#include <unordered_map>

namespace tarq {

namespace {

// Both affixes are matched exactly, letter case included, and are stripped before the lookup. The
// prefix is 16 characters and the suffix 6, so the table rows hold only the middle part of each
// member.
constexpr std::string_view kMemberPrefix = "mem-int:Valyuta_";
constexpr std::string_view kMemberSuffix = "Member";

// One table row. Both views point into string literals of static storage, so the lookup map below
// can key on string_view and store views without copying any text.
struct TCurrencyMember {
  // The member between its prefix and suffix: the numeric code, the
  // alphabetic one capitalised and the transliterated Russian name.
  std::string_view Name;
  // Handed out only as a new std::string by MapCurrencyMember, so callers never get a view into
  // the table.
  std::string_view Code;
};

// The code is the member's three letters in capitals, except for the
// Ugandan shilling (800) and the Uruguayan peso (858), for which the
// regulator keeps the codes of their former currencies.
constexpr TCurrencyMember kMembers[] = {
    {"008AllLek", "ALL"},
    {"012DzdAlzhirskijDinar", "DZD"},
    {"032ArsArgentinskoePeso", "ARS"},
    {"036AudAvstralijskijDollar", "AUD"},
    {"044BsdBagamskijDollar", "BSD"},
    {"048BhdBaxrejnskijDinar", "BHD"},
    {"050BdtTaka", "BDT"},
    {"051AmdArmyanskijDram", "AMD"},
    {"052BbdBarbadosskijDollar", "BBD"},
    {"060BmdBermudskijDollar", "BMD"},
    {"064BtnNgultrum", "BTN"},
    {"068BobBoliviano", "BOB"},
    {"072BwpPula", "BWP"},
    {"084BzdBelizskijDollar", "BZD"},
    {"090SbdDollarSolomonovyxOstrovov", "SBD"},
    {"096BndBrunejskijDollar", "BND"},
    {"104MmkKyat", "MMK"},
    {"108BifBurundijskijFrank", "BIF"},
    {"116KhrRiel", "KHR"},
    {"124CadKanadskijDollar", "CAD"},
    {"132CveEskudoKaboVerde", "CVE"},
    {"136KydDollarOstrovovKajman", "KYD"},
    {"144LkrSHriLankijskayaRupiya", "LKR"},
    {"152ClpCHilijskoePeso", "CLP"},
    {"156CnyYUan", "CNY"},
    {"170CopKolumbijskoePeso", "COP"},
    {"174KmfFrankKomor", "KMF"},
    {"188CrcKostarikanskijKolon", "CRC"},
    {"191HrkKuna", "HRK"},
    {"192CupKubinskoePeso", "CUP"},
    {"203CzkCHeshskayaKrona", "CZK"},
    {"208DkkDatskayaKrona", "DKK"},
    {"214DopDominikanskoePeso", "DOP"},
    {"222SvcSalvadorskijKolon", "SVC"},
    {"230EtbEfiopskijByr", "ETB"},
    {"232ErnNakfa", "ERN"},
    {"238FkpFuntFolklendskixOstrovov", "FKP"},
    {"242FjdDollarFidzhi", "FJD"},
    {"262DjfFrankDzhibuti", "DJF"},
    {"270GmdDalasi", "GMD"},
    {"292GipGibraltarskijFunt", "GIP"},
    {"320GtqKetsal", "GTQ"},
    {"324GnfGvinejskijFrank", "GNF"},
    {"328GydGajanskijDollar", "GYD"},
    {"332HtgGurd", "HTG"},
    {"340HnlLempira", "HNL"},
    {"344HkdGonkongskijDollar", "HKD"},
    {"348HufForint", "HUF"},
    {"352IskIslandskayaKrona", "ISK"},
    {"356InrIndijskayaRupiya", "INR"},
    {"360IdrRupiya", "IDR"},
    {"364IrrIranskijRial", "IRR"},
    {"368IqdIrakskijDinar", "IQD"},
    {"376IlsNovyjIzrailskijSHekel", "ILS"},
    {"388JmdYAmajskijDollar", "JMD"},
    {"392JpyIena", "JPY"},
    {"398KztTenge", "KZT"},
    {"400JodIordanskijDinar", "JOD"},
    {"404KesKenijskijSHilling", "KES"},
    {"408KpwSeverokorejskayaVona", "KPW"},
    {"410KrwVona", "KRW"},
    {"414KwdKuvejtskijDinar", "KWD"},
    {"417KgsSom", "KGS"},
    {"418LakKip", "LAK"},
    {"422LbpLivanskijFunt", "LBP"},
    {"426LslLoti", "LSL"},
    {"430LrdLiberijskijDollar", "LRD"},
    {"434LydLivijskijDinar", "LYD"},
    {"446MopPataka", "MOP"},
    {"454MwkKvacha", "MWK"},
    {"458MyrMalajzijskijRinggit", "MYR"},
    {"462MvrRufiya", "MVR"},
    {"478MroUgiya", "MRO"},
    {"480MurMavrikijskayaRupiya", "MUR"},
    {"484MxnMeksikanskoePeso", "MXN"},
    {"496MntTugrik", "MNT"},
    {"498MdlMoldavskijLej", "MDL"},
    {"504MadMarokkanskijDirxam", "MAD"},
    {"512OmrOmanskijRial", "OMR"},
    {"516NadDollarNamibii", "NAD"},
    {"524NprNepalskayaRupiya", "NPR"},
    {"532AngNiderlandskijAntilskijGulden", "ANG"},
    {"533AwgArubanskijFlorin", "AWG"},
    {"548VuvVatu", "VUV"},
    {"554NzdNovozelandskijDollar", "NZD"},
    {"558NioZolotayaKordoba", "NIO"},
    {"566NgnNajra", "NGN"},
    {"578NokNorvezhskayaKrona", "NOK"},
    {"586PkrPakistanskayaRupiya", "PKR"},
    {"590PabBalboa", "PAB"},
    {"598PgkKina", "PGK"},
    {"600PygGuarani", "PYG"},
    {"604PenNovyjSol", "PEN"},
    {"608PhpFilippinskoePeso", "PHP"},
    {"634QarKatarskijRial", "QAR"},
    {"643RubRossijskijRubl", "RUB"},
    {"646RwfFrankRuandy", "RWF"},
    {"654ShpFuntSvyatojEleny", "SHP"},
    {"682SarSaudovskijRiyal", "SAR"},
    {"690ScrSejshelskayaRupiya", "SCR"},
    {"694SllLeone", "SLL"},
    {"702SgdSingapurskijDollar", "SGD"},
    {"704VndDong", "VND"},
    {"706SosSomalijskijSHilling", "SOS"},
    {"710ZarRend", "ZAR"},
    {"728SspYUzhnosudanskijFunt", "SSP"},
    {"748SzlLilangeni", "SZL"},
    {"752SekSHvedskayaKrona", "SEK"},
    {"756ChfSHvejczarskijFrank", "CHF"},
    {"760SypSirijskijFunt", "SYP"},
    {"764ThbBat", "THB"},
    {"776TopPaanga", "TOP"},
    {"780TtdDollarTrinidadaITobago", "TTD"},
    {"784AedDirxamOae", "AED"},
    {"788TndTunisskijDinar", "TND"},
    {"800UgxUgandijskijSHilling", "UGS"},
    {"807MkdDenar", "MKD"},
    {"818EgpEgipetskijFunt", "EGP"},
    {"826GbpFuntSterlingov", "GBP"},
    {"834TzsTanzanijskijSHilling", "TZS"},
    {"840UsdDollarSsha", "USD"},
    {"858UyuUrugvajskoePeso", "UYP"},
    {"860UzsUzbekskijSum", "UZS"},
    {"882WstTala", "WST"},
    {"886YerJemenskijRial", "YER"},
    {"901TwdNovyjTajvanskijDollar", "TWD"},
    {"930StnDobra", "STN"},
    {"931CucKonvertiruemoePeso", "CUC"},
    {"932ZwlDollarZimbabve", "ZWL"},
    {"933BynBelorusskijRubl", "BYN"},
    {"934TmtNovyjTurkmenskijManat", "TMT"},
    {"936GhsGanskijSedi", "GHS"},
    {"937VefBolivar", "VEF"},
    {"938SdgSudanskijFunt", "SDG"},
    {"940UyiUrugvajskoePesoVIndeksirovannyxEdiniczax", "UYI"},
    {"941RsdSerbskijDinar", "RSD"},
    {"943MznMozambikskijMetikal", "MZN"},
    {"944AznAzerbajdzhanskijManat", "AZN"},
    {"946RonRumynskijLej", "RON"},
    {"949TryTureczkayaLira", "TRY"},
    {"950XafFrankKfaVeas", "XAF"},
    {"951XcdVostochnoKaribskijDollar", "XCD"},
    {"952XofFrankKfaVseao", "XOF"},
    {"953XpfFrankKfp", "XPF"},
    {"960XdrSdrSpeczialnyePravaZaimstvovaniya", "XDR"},
    {"967ZmwZambijskayaKvacha", "ZMW"},
    {"968SrdSurinamskijDollar", "SRD"},
    {"969MgaMalagasijskijAriari", "MGA"},
    {"970CouEdiniczaRealnojStoimosti", "COU"},
    {"971AfnAfgani", "AFN"},
    {"972TjsSomoni", "TJS"},
    {"973AoaKvanza", "AOA"},
    {"974ByrBelorusskijRubl", "BYR"},
    {"975BgnBolgarskijLev", "BGN"},
    {"976CdfKongolezskijFrank", "CDF"},
    {"977BamKonvertiruemayaMarka", "BAM"},
    {"978EurEvro", "EUR"},
    {"980UahGrivna", "UAH"},
    {"981GelLari", "GEL"},
    {"985PlnZlotyj", "PLN"},
    {"986BrlBrazilskijReal", "BRL"},
};

}  // namespace

// Rejects any text without both affixes, cuts out the middle and looks it up in a hash map built
// once from kMembers. For example, "mem-int:Valyuta_643RubRossijskijRublMember" loses 16
// characters in front and 6 behind, leaving "643RubRossijskijRubl", which maps to "RUB". Every
// failing case returns an empty string, never an exception.
std::string MapCurrencyMember(std::string_view member) {
  // With the length check, the count passed to substr below is at least zero and cannot wrap
  // around as an unsigned subtraction. An empty text fails the prefix test at once.
  if (!member.starts_with(kMemberPrefix) || !member.ends_with(kMemberSuffix) ||
      member.size() < kMemberPrefix.size() + kMemberSuffix.size())
    return {};
  // Built on the first call only. The language runs a function-local static initialiser once and
  // makes concurrent first callers wait for it, and afterwards the map is only read.
  static const std::unordered_map<std::string_view, std::string_view> byName = [] {
    std::unordered_map<std::string_view, std::string_view> map;
    // Reserving room for every row up front avoids rehashing while the table is loaded.
    map.reserve(std::size(kMembers));
    // emplace keeps the first row if a name ever repeated. A later duplicate row would be ignored
    // silently rather than replace the earlier code.
    for (const TCurrencyMember& row : kMembers) map.emplace(row.Name, row.Code);
    return map;
  }();
  // The part between the affixes. For "mem-int:Valyuta_978EurEvroMember" the start is 16 and the
  // length is 32 − 16 − 6 = 10, giving "978EurEvro".
  const std::string_view name =
      member.substr(kMemberPrefix.size(), member.size() - kMemberPrefix.size() - kMemberSuffix.size());
  const auto found = byName.find(name);
  // A middle part missing from the table, such as one differing only in letter case, gives the
  // same empty string as a malformed member.
  return found == byName.end() ? std::string() : std::string(found->second);
}

}  // namespace tarq
