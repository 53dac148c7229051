/*
 * Implements TDecimal as a signed 128-bit mantissa over a power of ten. Make strips trailing
 * fraction zeros, rounds away places past the 18th and checks that the value stays below 10^20.
 * The binary operators and Parse build their results through Make, so those results carry no
 * trailing fraction zeros. Addition, remainder and comparison first bring both operands to the
 * larger scale. Multiplication gives up places while the product would overflow, and division runs
 * a long division to 18 places.
 */
#include "xbrlruntime/core/decimal.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tarq {

namespace {

using TUnsigned = unsigned __int128;

// 10^38 is the largest power of ten an unsigned 128-bit value holds.
constexpr int kMaxDigits = 38;

constexpr std::array<TUnsigned, kMaxDigits + 1> MakePowers() {
  std::array<TUnsigned, kMaxDigits + 1> powers{};
  TUnsigned value = 1;
  for (int i = 0; i <= kMaxDigits; ++i) {
    powers[static_cast<size_t>(i)] = value;
    value *= 10;
  }
  return powers;
}

constexpr std::array<TUnsigned, kMaxDigits + 1> kPowers = MakePowers();

// at() throws std::out_of_range for n outside 0..38.
TUnsigned Pow10(int n) { return kPowers.at(static_cast<size_t>(n)); }

TUnsigned Magnitude(__int128 value) {
  // Subtracting from zero in unsigned arithmetic also gives the magnitude of the most negative
  // value, whose signed negation would overflow.
  return value < 0 ? TUnsigned(0) - static_cast<TUnsigned>(value) : static_cast<TUnsigned>(value);
}

// The mantissa with places more zeros; most operands share their scale.
__int128 AtScale(__int128 mantissa, int places) {
  return places == 0 ? mantissa : mantissa * static_cast<__int128>(Pow10(places));
}

__int128 Signed(TUnsigned magnitude, bool negative) {
  const auto value = static_cast<__int128>(magnitude);
  return negative ? -value : value;
}

// magnitude / 10^drop, rounded half away from zero.
TUnsigned DropDigits(TUnsigned magnitude, int drop) {
  if (drop <= 0) return magnitude;
  // Any 128-bit magnitude is below half of 10^39, so dropping more than 38 digits rounds to zero.
  if (drop > kMaxDigits) return 0;
  const TUnsigned divisor = Pow10(drop);
  TUnsigned quotient = magnitude / divisor;
  // Rounds up when the dropped part is at least half the divisor. With drop 2, 12345 gives 123 (45
  // * 2 < 100), and 12350 gives 124 (50 * 2 = 100).
  if ((magnitude % divisor) * 2 >= divisor) ++quotient;
  return quotient;
}

[[noreturn]] void OutOfRange() {
  throw EDecimalError("Число вне допустимого диапазона (не более 20 цифр до точки)");
}

}  // namespace

TDecimal::TDecimal(TMantissa mantissa, int scale) : mantissa_(mantissa), scale_(scale) {}

TDecimal TDecimal::Make(TMantissa mantissa, int scale) {
  // Most results fit 64 bits, where each step costs a fraction of one of
  // 128 bits, and lie below 10^20 whatever their scale.
  if (scale >= 0 && scale <= kMaxScale && mantissa > INT64_MIN && mantissa <= INT64_MAX) {
    auto small = static_cast<int64_t>(mantissa);
    while (scale > 0 && small % 10 == 0) {
      small /= 10;
      --scale;
    }
    return small == 0 ? TDecimal() : TDecimal(small, scale);
  }
  const bool negative = mantissa < 0;
  TUnsigned magnitude = Magnitude(mantissa);
  // Past 18 places, the extra digits are rounded away half away from zero.
  if (scale > kMaxScale) {
    magnitude = DropDigits(magnitude, scale - kMaxScale);
    scale = kMaxScale;
  }
  // Trailing zeros are stripped in 128 bits only until the magnitude fits 64 bits; the cheaper
  // loop below goes on from there.
  while (scale > 0 && magnitude > UINT64_MAX && magnitude % 10 == 0) {
    magnitude /= 10;
    --scale;
  }
  // Most numbers fit 64 bits, where a division costs a fraction of one of
  // 128 bits.
  if (magnitude <= UINT64_MAX) {
    auto small = static_cast<uint64_t>(magnitude);
    while (scale > 0 && small % 10 == 0) {
      small /= 10;
      --scale;
    }
    if (small == 0) return TDecimal();
    // Below 2^64 is below 10^20: in range at any scale.
    if (scale >= 0) return TDecimal(Signed(small, negative), scale);
    magnitude = small;
  }
  if (magnitude == 0) return TDecimal();
  // At scale s the mantissa must stay below 10^(20+s). At scale 18 that bound is 10^38, which
  // keeps the value below 10^20.
  if (magnitude >= Pow10(kMaxIntegerDigits + scale)) OutOfRange();
  return TDecimal(Signed(magnitude, negative), scale);
}

TDecimal TDecimal::FromInt(int64_t value) { return Make(value, 0); }

std::optional<TDecimal> TDecimal::Parse(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  size_t pos = 0;
  bool negative = false;
  // An optional leading sign. Text with no digit at all is refused by the check on any below.
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  std::string digits;
  int fraction = 0;
  bool point = false;
  bool any = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c >= '0' && c <= '9') {
      any = true;
      // Zeros after the point still count as places: "0.05" keeps digits "5" with fraction 2.
      if (point) ++fraction;
      // Leading zeros carry nothing.
      if (!digits.empty() || c != '0') digits += c;
      // More than 400 significant digits is refused before the string grows further.
      if (digits.size() > 400) return std::nullopt;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return std::nullopt;
  int exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool negativeExponent = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
      negativeExponent = text[pos++] == '-';
    // An exponent marker needs something after it, so "1e" and "1e+" are refused. Other text after
    // the marker is caught by the end check.
    if (pos >= text.size()) return std::nullopt;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      exponent = exponent * 10 + (text[pos] - '0');
      // Exponents above 1000 are refused, which bounds the scale and keeps the int from
      // overflowing.
      if (exponent > 1000) return std::nullopt;
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (pos != text.size()) return std::nullopt;
  // Places after the point, less the exponent. "1.25e1" gives digits "125", fraction 2 and
  // exponent 1, so scale 1, that is 12.5.
  int scale = fraction - exponent;
  if (digits.empty()) return TDecimal();
  // Digits past the places kept are rounded away first.
  if (scale > kMaxScale) {
    const int drop = scale - kMaxScale;
    // The first dropped digit is then an implicit leading zero, so the value rounds to zero.
    if (drop > static_cast<int>(digits.size())) return TDecimal();
    // The first dropped digit decides the rounding. A lone 5 in the 19th place keeps no digits,
    // rounds up and becomes 1 at scale 18, that is 10^-18.
    const bool up = digits[digits.size() - static_cast<size_t>(drop)] >= '5';
    digits.resize(digits.size() - static_cast<size_t>(drop));
    scale = kMaxScale;
    if (up) {
      // Add one to the remaining digits.
      int i = static_cast<int>(digits.size()) - 1;
      for (; i >= 0 && digits[static_cast<size_t>(i)] == '9'; --i) digits[static_cast<size_t>(i)] = '0';
      if (i >= 0)
        ++digits[static_cast<size_t>(i)];
      else
        digits.insert(digits.begin(), '1');
    }
  }
  if (scale < 0) {
    // A negative scale appends zeros; the integer digits are counted first, so the append stays
    // bounded. For example, "1e3" gives digits "1" at scale -3, which becomes "1000".
    if (static_cast<int>(digits.size()) - scale > kMaxIntegerDigits) return std::nullopt;
    digits.append(static_cast<size_t>(-scale), '0');
    scale = 0;
  }
  // digits.size() - scale is the count of integer digits and may be at most 20: "123.45" has 5 - 2
  // = 3.
  if (static_cast<int>(digits.size()) - scale > kMaxIntegerDigits) return std::nullopt;
  TUnsigned magnitude = 0;
  // At most 20 integer and 18 fraction digits, so the value is below 10^38 and fits in 128 bits.
  for (char c : digits) magnitude = magnitude * 10 + static_cast<TUnsigned>(c - '0');
  return Make(Signed(magnitude, negative), scale);
}

std::string TDecimal::ToString() const {
  TUnsigned magnitude = Magnitude(mantissa_);
  // Digits from the last one on, the fraction's first.
  std::string fraction;
  for (int i = 0; i < scale_; ++i) {
    fraction += static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  }
  std::string whole;
  do {
    whole += static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  // The sign goes after the reversed digits. For -1205 at scale 2, the loops peel fraction "50"
  // and whole "21-", which reverse into "-12.05".
  if (mantissa_ < 0) whole += '-';
  std::reverse(whole.begin(), whole.end());
  if (fraction.empty()) return whole;
  std::reverse(fraction.begin(), fraction.end());
  return whole + "." + fraction;
}

TDecimal TDecimal::Round(int places) const {
  // Already at no more places than asked: nothing to round.
  if (places >= scale_) return *this;
  // Below -20 places every integer digit of a value under 10^20 is dropped anyway.
  places = std::max(places, -kMaxIntegerDigits);
  const bool negative = mantissa_ < 0;
  const TUnsigned kept = DropDigits(Magnitude(mantissa_), scale_ - places);
  if (places >= 0) return Make(Signed(kept, negative), places);
  // Negative places put the dropped zeros back. 1234.5 with places -2 drops 3 digits to 12 (345 *
  // 2 < 1000) and returns 1200.
  return Make(Signed(kept * Pow10(-places), negative), 0);
}

TDecimal TDecimal::Truncate() const {
  // Integer division of the signed mantissa cuts towards zero, so -2.7 gives -2.
  return Make(mantissa_ / static_cast<TMantissa>(Pow10(scale_)), 0);
}

TDecimal TDecimal::Abs() const { return mantissa_ < 0 ? -*this : *this; }

TDecimal TDecimal::operator-() const { return TDecimal(-mantissa_, scale_); }

TDecimal operator+(const TDecimal& a, const TDecimal& b) {
  const int scale = std::max(a.scale_, b.scale_);
  // Both fit at the common scale: below 10^20 with at most 18 places.
  const auto x = AtScale(a.mantissa_, scale - a.scale_);
  const auto y = AtScale(b.mantissa_, scale - b.scale_);
  TDecimal::TMantissa sum;
  // The overflow check guards the sum, and Make checks the range. For example, 1.5 + 0.25 is 150 +
  // 25 = 175 at scale 2, that is 1.75.
  if (__builtin_add_overflow(x, y, &sum)) OutOfRange();
  return TDecimal::Make(sum, scale);
}

TDecimal operator-(const TDecimal& a, const TDecimal& b) { return a + (-b); }

TDecimal operator*(const TDecimal& a, const TDecimal& b) {
  TDecimal x = a;
  TDecimal y = b;
  TDecimal::TMantissa product;
  // Places far past what a result can keep are given up before they
  // overflow the product.
  while (__builtin_mul_overflow(x.mantissa_, y.mantissa_, &product)) {
    if (x.scale_ == 0 && y.scale_ == 0) OutOfRange();
    // The operand with more places loses one, rounded. The product's scale is the sum of both
    // scales, and Make rounds it back to 18.
    if (x.scale_ >= y.scale_)
      x = x.Round(x.scale_ - 1);
    else
      y = y.Round(y.scale_ - 1);
  }
  return TDecimal::Make(product, x.scale_ + y.scale_);
}

TDecimal operator/(const TDecimal& a, const TDecimal& b) {
  if (b.IsZero()) throw EDecimalError("Деление на ноль");
  TDecimal divisor = b;
  // The long division below multiplies remainders by ten.
  while (Magnitude(divisor.mantissa_) > Pow10(36)) divisor = divisor.Round(divisor.scale_ - 1);
  const TUnsigned numerator = Magnitude(a.mantissa_);
  const TUnsigned denominator = Magnitude(divisor.mantissa_);
  // The quotient's scale starts at a's scale less the divisor's, and each step adds one place, so
  // the steps end at 18. For 1 / 3 the start is 0 remainder 1, followed by eighteen 3s; for 2 / 3
  // the eighteenth 6 rounds up to 7.
  const int steps = TDecimal::kMaxScale + divisor.scale_ - a.scale_;
  TUnsigned quotient = numerator / denominator;
  TUnsigned remainder = numerator % denominator;
  for (int i = 0; i < steps; ++i) {
    // Checked before each multiplication by ten, so that quotient * 10 + 9 stays below 10^38.
    if (quotient >= Pow10(kMaxDigits - 1)) OutOfRange();
    remainder *= 10;
    quotient = quotient * 10 + remainder / denominator;
    remainder %= denominator;
  }
  // Rounds half up on the magnitude, which is half away from zero once the sign is applied.
  if (remainder * 2 >= denominator) ++quotient;
  if (quotient >= Pow10(kMaxDigits)) OutOfRange();
  const bool negative = (a.mantissa_ < 0) != (divisor.mantissa_ < 0);
  return TDecimal::Make(Signed(quotient, negative), TDecimal::kMaxScale);
}

TDecimal operator%(const TDecimal& a, const TDecimal& b) {
  if (b.IsZero()) throw EDecimalError("Деление на ноль");
  const int scale = std::max(a.scale_, b.scale_);
  const auto x = AtScale(a.mantissa_, scale - a.scale_);
  const auto y = AtScale(b.mantissa_, scale - b.scale_);
  // The C++ remainder keeps the sign of the dividend. 7.5 % 2 is 75 % 20 = 15 at scale 1, that is
  // 1.5, and -7.5 % 2 is -1.5.
  return TDecimal::Make(x % y, scale);
}

int TDecimal::Compare(const TDecimal& a, const TDecimal& b) {
  const int scale = std::max(a.scale_, b.scale_);
  const auto x = AtScale(a.mantissa_, scale - a.scale_);
  const auto y = AtScale(b.mantissa_, scale - b.scale_);
  return x < y ? -1 : x > y ? 1 : 0;
}

}  // namespace tarq
