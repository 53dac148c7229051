// Russian month names.
#include "core/monthnames.h"

namespace tarq {

namespace {

// Indexed by month minus one, so January is element 0.
constexpr std::string_view kGenitive[12] = {
    "января", "февраля", "марта",    "апреля",  "мая",    "июня",
    "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

constexpr std::string_view kNominative[12] = {
    "январь", "февраль", "март",     "апрель",  "май",    "июнь",
    "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

}  // namespace

std::string_view MonthNameGenitive(int month) {
  // Months outside 1..12, such as 0 or 13, give an empty view instead of reading past the array.
  return month >= 1 && month <= 12 ? kGenitive[month - 1] : std::string_view();
}

std::string_view MonthNameNominative(int month) {
  return month >= 1 && month <= 12 ? kNominative[month - 1] : std::string_view();
}

}  // namespace tarq
