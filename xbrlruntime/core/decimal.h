// The numbers of the runtime's formulas: decimal fractions held exactly, so
// that sums of money compare equal when their digits do (binary doubles would
// make 0.1 + 0.2 differ from 0.3). Values stay below 10^20 with at most 18
// places after the point; a result outside that range raises.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/exceptions.h"

namespace tarq {

// An arithmetic result out of range, or a division by zero.
class EDecimalError : public Exception {
 public:
  using Exception::Exception;
};

class TDecimal {
 public:
  static constexpr int kMaxScale = 18;
  static constexpr int kMaxIntegerDigits = 20;

  TDecimal() = default;
  static TDecimal FromInt(int64_t value);

  // "-12.50", "+3", ".5", "1e3", blanks around; empty when the text is no
  // number or out of range. Places beyond the 18th are rounded.
  static std::optional<TDecimal> Parse(std::string_view text);

  // Plain notation without trailing zeros: "12.5", "-3", "0".
  std::string ToString() const;

  bool IsZero() const { return mantissa_ == 0; }
  int Sign() const { return mantissa_ < 0 ? -1 : mantissa_ > 0 ? 1 : 0; }
  // Places after the point that the value needs.
  int Scale() const { return scale_; }

  // Rounded half away from zero to `places` after the point; negative places
  // round to tens, hundreds and so on.
  TDecimal Round(int places) const;
  // Cut towards zero to a whole number.
  TDecimal Truncate() const;
  TDecimal Abs() const;
  TDecimal operator-() const;

  friend TDecimal operator+(const TDecimal& a, const TDecimal& b);
  friend TDecimal operator-(const TDecimal& a, const TDecimal& b);
  friend TDecimal operator*(const TDecimal& a, const TDecimal& b);
  // 18 places, the last one rounded; raises on a zero divisor.
  friend TDecimal operator/(const TDecimal& a, const TDecimal& b);
  // The remainder of the truncated quotient; its sign follows a.
  friend TDecimal operator%(const TDecimal& a, const TDecimal& b);

  // Negative, zero or positive like a - b.
  static int Compare(const TDecimal& a, const TDecimal& b);
  friend bool operator==(const TDecimal& a, const TDecimal& b) { return Compare(a, b) == 0; }

 private:
  using TMantissa = __int128;
  TDecimal(TMantissa mantissa, int scale);

  // Drops trailing zeros of the fraction and checks the range.
  static TDecimal Make(TMantissa mantissa, int scale);

  TMantissa mantissa_ = 0;
  int scale_ = 0;  // value = mantissa_ / 10^scale_
};

}  // namespace tarq
