// Record writer and reader of the column layout engine (parser in layout.h).
#include "util/layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace paddy::util {
namespace {

// Fills n columns with blanks. Gaps and paddings are mostly a few columns:
// those take two overlapping word stores rather than a call.
inline void Blanks(char* p, std::size_t n) {
  constexpr char k[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  if (n >= 8) {
    if (n > 16) {
      std::memset(p, ' ', n);
      return;
    }
    std::memcpy(p, k, 8);
    std::memcpy(p + n - 8, k, 8);
  } else if (n >= 4) {
    std::memcpy(p, k, 4);
    std::memcpy(p + n - 4, k, 4);
  } else if (n >= 2) {
    std::memcpy(p, k, 2);
    std::memcpy(p + n - 2, k, 2);
  } else if (n == 1) {
    *p = ' ';
  }
}

// Positional record buffer: X and T move the position; only written
// characters extend the record, as a fixed-column writer does, and a T back
// into the record overwrites. Fields are written in place into a buffer on
// the stack and appended to the caller's string in one piece when the
// record is done (or when an error unwinds through it); a record too long
// for that buffer continues in the caller's string itself.
class Record {
 public:
  explicit Record(std::string& out) : out_(out), start_(out.size()) {}
  ~Record() {
    if (base_ == local_)
      out_.append(local_, len_);
    else
      out_.resize(start_ + len_);
  }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  // The n columns at the current position, blanks filling the gap X or T
  // left before them; the position moves past them.
  char* field(std::size_t n) {
    const std::size_t at = rec_ + pos_;
    room(std::max(at + n, len_));
    if (at > len_) Blanks(base_ + len_, at - len_);
    len_ = std::max(len_, at + n);
    pos_ += n;
    return base_ + at;
  }
  // The same n columns, all blank. Appending at the end of the record, the
  // usual case, blanks the gap and the field with two word stores ahead.
  [[gnu::always_inline]] char* blankField(std::size_t n) {
    const std::size_t at = rec_ + pos_;
    if (at >= len_ && at + n <= len_ + kAhead && len_ + kAhead <= capacity_) {
      std::memset(base_ + len_, ' ', kAhead);
      len_ = at + n;
      pos_ += n;
      return base_ + at;
    }
    char* f = field(n);
    Blanks(f, n);
    return f;
  }
  // Putting nothing still writes out the blanks before the position.
  void put(const char* s, std::size_t n) {
    char* f = field(n);
    if (n > 0) std::memcpy(f, s, n);
  }
  void put(std::string_view s) { put(s.data(), s.size()); }
  void putRepeated(char c, std::size_t n) {
    if (n > 0) std::memset(field(n), c, n);
  }
  void skip(std::size_t n) { pos_ += n; }
  // A record left open by '$' continues at the current position, so the
  // blanks that X or T moved over are written out (a prompt's trailing
  // blanks stand between it and the answer).
  void holdOpen() { field(0); }
  void tab(std::size_t column) { pos_ = column - 1; }
  // The line end follows the last character written, wherever X or T left
  // the position.
  void end() {
    room(len_ + 1);
    base_[len_++] = '\n';
    rec_ = len_;
    pos_ = 0;
  }

 private:
  static constexpr std::size_t kLocal = 4096;  // every record of the program's files fits
  static constexpr std::size_t kAhead = 32;    // a gap and a field of the usual widths

  void room(std::size_t size) {
    if (size <= capacity_) return;
    const bool local = base_ == local_;
    capacity_ = std::max(size, 2 * capacity_);
    out_.resize(start_ + capacity_);
    base_ = out_.data() + start_;
    if (local) std::memcpy(base_, local_, len_);
  }

  std::string& out_;
  std::size_t start_;    // where the records begin in out_
  char local_[kLocal];   // the records, while they fit
  char* base_ = local_;  // local_, or out_ from start_ on
  std::size_t capacity_ = kLocal;
  std::size_t rec_ = 0;  // start of the current record, from base_
  std::size_t len_ = 0;  // characters written, from base_
  std::size_t pos_ = 0;  // position in the current record
};

void Stars(Record& r, int w) {
  r.putRepeated('*', static_cast<std::size_t>(w));
}

// Right-aligns the n characters of `s` in w columns, or asterisks when they
// do not fit.
void PutRight(Record& r, const char* s, int n, int w) {
  if (n > w) {
    Stars(r, w);
    return;
  }
  char* f = r.field(static_cast<std::size_t>(w));
  Blanks(f, static_cast<std::size_t>(w - n));
  std::memcpy(f + (w - n), s, static_cast<std::size_t>(n));
}
void PutRight(Record& r, std::string_view s, int w) {
  if (s.size() > static_cast<std::size_t>(w)) {
    Stars(r, w);
    return;
  }
  PutRight(r, s.data(), static_cast<int>(s.size()), w);
}

// Powers of ten exact as doubles and as integers: 10^22 is the largest
// power of ten a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::array<unsigned long long, 20> kPow10Int = [] {
  std::array<unsigned long long, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// The two-digit groups "00" to "99", so that digits are made two at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> a{};
  for (int i = 0; i < 100; ++i) {
    a[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    a[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return a;
}();

// The number of decimal digits of v; 0 for 0.
[[gnu::always_inline]] inline int DigitCount(unsigned long long v) {
  // bit_width * log10(2), within one; the power of ten settles it.
  const int t = (std::bit_width(v | 1) * 1233) >> 12;
  return t + (v >= kPow10Int[static_cast<std::size_t>(t)] ? 1 : 0);
}

// Writes the lowest n decimal digits of v (leading zeros included)
// backwards, ending just before `end`; returns the first, and leaves in v
// what is above them.
[[gnu::always_inline]] inline char* DigitsBackwards(unsigned long long& v, int n, char* end) {
  for (; n >= 2; n -= 2) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[static_cast<std::size_t>(2 * (v % 100))], 2);
    v /= 100;
  }
  if (n == 1) {
    *--end = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return end;
}

// Writes the decimal digits of v backwards, ending just before `end`;
// returns the first digit.
[[gnu::always_inline]] inline char* DigitsBackwards(unsigned long long v, char* end) {
  while (v >= 100) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[static_cast<std::size_t>(2 * (v % 100))], 2);
    v /= 100;
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[static_cast<std::size_t>(2 * v)], 2);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

[[gnu::always_inline]] inline void WriteInt(Record& r, long long v, int w, int m) {
  // Iw.0 of zero writes blanks only.
  if (m == 0 && v == 0) {
    r.blankField(static_cast<std::size_t>(w));
    return;
  }
  unsigned long long mag =
      v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  const int digits = std::max(DigitCount(mag), 1);
  // At most 40 leading zeros are written for a minimum digit count.
  const int zeros = (m != 0xFF && m > digits) ? std::min(m - digits, 40) : 0;
  const int n = (v < 0 ? 1 : 0) + zeros + digits;
  if (n > w) {
    Stars(r, w);
    return;
  }
  // Made in place, right to left.
  char* f = r.blankField(static_cast<std::size_t>(w));
  char* p = DigitsBackwards(mag, f + w);
  for (int i = 0; i < zeros; ++i) *--p = '0';
  if (v < 0) *--p = '-';
}

constexpr int kMaxExactDecimals = 18;  // 10^18 is the largest power of ten below 2^63
constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr int kMaxQuickDecimals = 9;  // 10^9 keeps the scaled value's error small

// Rounds ax >= 0 half away from zero to d decimals on its exact binary value,
// in integer arithmetic, for ax < 2^63 and d <= 18 (every field of the
// program's records): `whole` gets the integer part, `frac` the d decimals as
// an integer below 10^d. The value is m * 2^e2 with a 53-bit m, so its
// fraction is F / 2^k, and F * 10^d < 2^53 * 10^18 < 2^113 holds the scaled
// fraction exactly.
void ExactRound(double ax, int d, unsigned long long& whole, unsigned long long& frac) {
  const auto bits = std::bit_cast<unsigned long long>(ax);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  unsigned long long m = bits & ((1ULL << 52) - 1);
  int e2 = -1074;  // subnormal
  if (biased != 0) {
    m |= 1ULL << 52;
    e2 = biased - 1075;
  }
  whole = 0;
  frac = 0;
  if (e2 >= 0) {
    whole = m << e2;  // ax < 2^63: e2 <= 10
    return;
  }
  const int k = -e2;
  whole = k < 64 ? m >> k : 0;
  const unsigned long long F = k < 64 ? m & ((1ULL << k) - 1) : m;
  // With k >= 128 the scaled fraction, below 2^113, is less than a half
  // (2^(k-1)): it rounds to zero.
  if (k >= 128) return;
  const unsigned long long scale = kPow10Int[d];
  const unsigned __int128 P = static_cast<unsigned __int128>(F) * scale;
  frac = static_cast<unsigned long long>(P >> k);
  const unsigned __int128 rest = P - (static_cast<unsigned __int128>(frac) << k);
  if (rest >= (static_cast<unsigned __int128>(1) << (k - 1)) && ++frac == scale) {
    frac = 0;
    ++whole;
  }
}

// Lays out Fw.d of a value rounded to d decimals: its magnitude is
// `whole` + `scaled` / 10^d (whole is 0 or scaled below 10^d), the sign is
// that of the value unless it rounded to zero. The integer digits, a zero
// before the point only when there is room, the point and d decimals,
// right-aligned, or asterisks when they do not fit. The field is made in
// place, right to left, over blanks, once its width is known.
[[gnu::always_inline]] inline void PutFixed(Record& r, bool minus, unsigned long long whole,
                                            unsigned long long scaled, int w, int d) {
  const bool negative = minus && (whole != 0 || scaled != 0);
  const int intDigits = whole != 0 ? DigitCount(whole) : std::max(DigitCount(scaled) - d, 0);
  int n = (negative ? 1 : 0) + intDigits + 1 + d;
  const bool leadingZero = intDigits == 0 && n + 1 <= w;
  n += leadingZero ? 1 : 0;
  if (n > w) {
    Stars(r, w);
    return;
  }
  char* f = r.blankField(static_cast<std::size_t>(w));
  char* p = DigitsBackwards(scaled, d, f + w);
  *--p = '.';
  whole += scaled;  // what was above the decimals
  if (whole != 0) p = DigitsBackwards(whole, p);
  if (leadingZero) *--p = '0';
  if (negative) *--p = '-';
}

// Rounds |x| half away from zero to d decimals on its exact binary value and
// returns the digits without a point: "12345" for 123.45 with d = 2. The
// caller guarantees ax < 10^255 and d < 255, so the expansion fits `buf` and
// `digits` (600 characters). Returns the number of integer digits. This is
// the path of values too large or fields too fine for ExactRound.
int RoundedDigits(double ax, int d, char* digits, int& len) {
  // The exact expansion of a double can be long; 25 digits past the rounding
  // position are enough to tell a true tie from a near one for any value
  // that does not round to zero.
  char buf[600];
  int prec = d + 25;
  auto res = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::fixed, prec);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t point = s.find('.');
  std::string_view ip = s.substr(0, point);
  std::string_view fp = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
  // Collect integer digits and d fraction digits; decide rounding from the rest.
  len = 0;
  for (char c : ip) digits[len++] = c;
  for (int i = 0; i < d; ++i)
    digits[len++] = i < static_cast<int>(fp.size()) ? fp[static_cast<std::size_t>(i)] : '0';
  bool up = static_cast<int>(fp.size()) > d && fp[static_cast<std::size_t>(d)] >= '5';
  int intDigits = static_cast<int>(ip.size());
  if (up) {
    int i = len - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      for (int k = len; k > 0; --k) digits[k] = digits[k - 1];
      digits[0] = '1';
      ++len;
      ++intDigits;
    }
  }
  // Strip leading zeros of the integer part (keep them counted as none).
  int lead = 0;
  while (lead < intDigits && digits[lead] == '0') ++lead;
  if (lead > 0) {
    for (int k = lead; k < len; ++k) digits[k - lead] = digits[k];
    len -= lead;
    intDigits -= lead;
  }
  return intDigits;
}

void WriteFixedExactly(Record& r, double x, int w, int d);

// Fw.d of a value rounded to `scaled` / 10^d, scaled below 2^40 and d <= 9,
// as PutFixed lays it out. Whether the integer digits fit, and whether a
// zero goes before the point, are told by comparing the scaled value with
// powers of ten: no digit count stands between the value and the field.
[[gnu::always_inline]] inline void PutScaled(Record& r, bool minus, unsigned long long scaled, int w, int d) {
  const bool negative = minus && scaled != 0;
  // Columns left for integer digits beside the sign, the point and the decimals.
  const int room = w - 1 - d - (negative ? 1 : 0);
  // 10^13 > 2^40: from 13 digits on every scaled value fits.
  if (room < 0 || (room + d < 13 && scaled >= kPow10Int[static_cast<std::size_t>(room + d)])) {
    Stars(r, w);
    return;
  }
  const bool leadingZero = room >= 1 && scaled < kPow10Int[static_cast<std::size_t>(d)];
  char* f = r.blankField(static_cast<std::size_t>(w));
  char* p = DigitsBackwards(scaled, d, f + w);
  *--p = '.';
  if (scaled != 0) p = DigitsBackwards(scaled, p);  // what was above the decimals
  if (leadingZero) *--p = '0';
  if (negative) *--p = '-';
}

[[gnu::always_inline]] inline void WriteFixed(Record& r, double x, int w, int d) {
  const double ax = std::fabs(x);
  // The usual field: the value scaled to its decimals in one multiplication,
  // whose error (at most 2^-13 below 2^40) cannot carry it across a half
  // unless it lies within 2^-12 of it; those values, NaN and the large ones
  // take the exact arithmetic.
  if (d <= kMaxQuickDecimals) {
    const double y = ax * kPow10[d];
    if (y < 0x1p40) {
      // Adding and taking away 2^52 rounds to the nearest integer.
      const double nearest = (y + 0x1p52) - 0x1p52;
      if (std::fabs(y - nearest) < 0.5 - 0x1p-12) {
        PutScaled(r, x < 0, static_cast<unsigned long long>(nearest), w, d);
        return;
      }
    }
  }
  WriteFixedExactly(r, x, w, d);
}

// Fw.d in exact arithmetic: integers below 2^63, the decimal expansion
// above. Kept out of line, so that the usual field stays short.
[[gnu::noinline]] void WriteFixedExactly(Record& r, double x, int w, int d) {
  const double ax = std::fabs(x);
  // A value of 10^w or more has more integer digits than the field holds.
  if (!std::isfinite(x) || ax >= (w <= 22 ? kPow10[w] : std::pow(10.0, w))) {
    Stars(r, w);
    return;
  }
  if (ax < kTwoTo63 && d <= kMaxExactDecimals) {
    unsigned long long whole = 0, frac = 0;
    ExactRound(ax, d, whole, frac);
    PutFixed(r, x < 0, whole, frac, w, d);
    return;
  }
  char digits[600];
  int len = 0;
  int intDigits = RoundedDigits(ax, d, digits, len);
  bool allZero = true;
  for (int i = 0; i < len; ++i)
    if (digits[i] != '0') allZero = false;
  bool negative = x < 0 && !allZero;  // a negative value that rounds to zero loses its sign
  char buf[640];
  int n = 0;
  if (negative) buf[n++] = '-';
  bool leadingZero = intDigits == 0;
  if (!leadingZero)
    for (int i = 0; i < intDigits; ++i) buf[n++] = digits[i];
  int zeroAt = n;
  buf[n++] = '.';
  for (int i = intDigits; i < len; ++i) buf[n++] = digits[i];
  if (leadingZero && n + 1 <= w) {
    // Room for the zero before the point.
    for (int k = n; k > zeroAt; --k) buf[k] = buf[k - 1];
    buf[zeroAt] = '0';
    ++n;
  }
  PutRight(r, std::string_view(buf, static_cast<std::size_t>(n)), w);
}

// Ew.d: a mantissa below 1 with d digits after the point and a signed
// exponent, "0.8300E-04"; the leading zero only when there is room. The
// mantissa is rounded half away from zero on the exact binary value.
void WriteExp(Record& r, double x, int w, int d) {
  if (!std::isfinite(x)) {
    Stars(r, w);
    return;
  }
  double ax = std::fabs(x);
  char mant[256];  // d < 255 (parser)
  int e = 0;
  if (ax == 0) {
    for (int i = 0; i < d; ++i) mant[i] = '0';
  } else {
    // Scientific form "s.sss...e+XX" with 25 significant digits beyond the
    // d kept: its first digit is the leading digit of the value, so the
    // exponent is exact, and a near-tie is told from a true one.
    char buf[320];
    auto res = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, d + 24);
    std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    std::size_t ePos = s.find('e');
    char sig[300];
    int ns = 0;
    for (std::size_t i = 0; i < ePos; ++i)
      if (s[i] != '.') sig[ns++] = s[i];
    int x10 = 0;
    std::string_view ex = s.substr(ePos + 1);
    if (!ex.empty() && ex[0] == '+') ex.remove_prefix(1);
    std::from_chars(ex.data(), ex.data() + ex.size(), x10);
    e = x10 + 1;  // s.sss x 10^X = 0.ssss x 10^(X+1)
    for (int i = 0; i < d; ++i) mant[i] = sig[i];
    if (sig[d] >= '5') {
      int i = d - 1;
      while (i >= 0 && mant[i] == '9') mant[i--] = '0';
      if (i >= 0) {
        ++mant[i];
      } else {
        // 0.9999.. rounds to 1.000..: the mantissa becomes 0.1000.., one
        // power of ten up.
        if (d > 0) mant[0] = '1';
        ++e;
      }
    }
  }
  char buf[300];
  int n = 0;
  if (x < 0) buf[n++] = '-';
  int zeroAt = n;
  buf[n++] = '.';
  for (int i = 0; i < d; ++i) buf[n++] = mant[i];
  int ae = e < 0 ? -e : e;
  if (ae <= 99) {
    buf[n++] = 'E';
    buf[n++] = e < 0 ? '-' : '+';
    buf[n++] = static_cast<char>('0' + ae / 10);
    buf[n++] = static_cast<char>('0' + ae % 10);
  } else {
    // A three-digit exponent takes the place of the letter.
    buf[n++] = e < 0 ? '-' : '+';
    buf[n++] = static_cast<char>('0' + ae / 100);
    buf[n++] = static_cast<char>('0' + (ae / 10) % 10);
    buf[n++] = static_cast<char>('0' + ae % 10);
  }
  if (n + 1 <= w) {
    for (int k = n; k > zeroAt; --k) buf[k] = buf[k - 1];
    buf[zeroAt] = '0';
    ++n;
  }
  PutRight(r, std::string_view(buf, static_cast<std::size_t>(n)), w);
}

void WriteText(Record& r, std::string_view s, int w) {
  if (w == 0) {
    r.put(s);
    return;
  }
  if (static_cast<int>(s.size()) >= w) {
    r.put(s.substr(0, static_cast<std::size_t>(w)));
    return;
  }
  r.putRepeated(' ', static_cast<std::size_t>(w) - s.size());
  r.put(s);
}

// Columns a quoted text takes: a doubled quote stands for one.
std::size_t LiteralWidth(std::string_view lit, char q) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < lit.size(); ++i, ++n)
    if (lit[i] == q && i + 1 < lit.size() && lit[i + 1] == q) ++i;
  return n;
}

// Nearest integer of a real, half away from zero; false when it does not
// fit. Below 9e15 a double's fraction is exact, and so is the test of the half.
bool NearestInt(double x, long long& out) {
  if (!(std::fabs(x) <= 9.0e15)) return false;  // NaN and infinities too
  long long t = static_cast<long long>(x);
  const double f = x - static_cast<double>(t);
  if (f >= 0.5)
    ++t;
  else if (f <= -0.5)
    --t;
  out = t;
  return true;
}

// ---- reading -----------------------------------------------------------------

// The w columns from `pos`, blank-padded past the end of the line, with every
// blank removed (blanks inside a numeric field are ignored).
std::string_view Squeeze(std::string_view line, std::size_t pos, int w, char* buf) {
  int n = 0;
  for (int i = 0; i < w; ++i) {
    std::size_t k = pos + static_cast<std::size_t>(i);
    char c = k < line.size() ? line[k] : ' ';
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') buf[n++] = c;
  }
  return {buf, static_cast<std::size_t>(n)};
}

bool ParseInt(std::string_view s, long long& v) {
  if (s.empty()) {
    v = 0;
    return true;
  }
  std::size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return false;
  // Stop before the magnitude can wrap: anything past 10^18 is far outside
  // every integer the files hold.
  unsigned long long mag = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    if (mag > 100000000000000000ULL) return false;
    mag = mag * 10 + static_cast<unsigned>(s[i] - '0');
  }
  v = neg ? -static_cast<long long>(mag) : static_cast<long long>(mag);
  return true;
}

// A real field: [sign] digits [. digits] [exponent], exponent as E, D (either
// case) with optional sign, or a bare sign. Without a point the mantissa has
// d implied decimals.
bool ParseReal(std::string_view s, int d, double& v) {
  if (s.empty()) {
    v = 0;
    return true;
  }
  // The field is at most 255 columns, so every character of the mantissa
  // fits, with room for the exponent that is appended.
  char buf[300];
  int n = 0;
  std::size_t i = 0;
  if (s[i] == '+' || s[i] == '-') buf[n++] = s[i++];
  const bool negative = s[0] == '-';
  bool digitsSeen = false, point = false;
  // The mantissa as an integer while it stays exact in a double, with the
  // count of its digits after the point.
  constexpr unsigned long long kExact = 1ULL << 53;
  unsigned long long mantissa = 0;
  bool exact = true;
  int decimals = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digitsSeen = true;
      buf[n++] = c;
      if (mantissa > (kExact - 9) / 10) exact = false;
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
      decimals += point ? 1 : 0;
    } else if (c == '.' && !point) {
      point = true;
      buf[n++] = c;
    } else {
      break;
    }
  }
  if (!digitsSeen) return false;
  long long expo = 0;
  if (i < s.size()) {
    char c = s[i];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd')
      ++i;
    else if (c != '+' && c != '-')
      return false;
    if (!ParseInt(s.substr(i), expo) || i >= s.size()) return false;
    if (expo > 400 || expo < -400) return false;
  }
  if (!point) expo -= d;
  // An exact mantissa scaled by an exact power of ten is one correctly
  // rounded operation, the same double the full conversion gives.
  const long long scale = expo - decimals;
  if (exact && scale >= -22 && scale <= 22) {
    const double m = static_cast<double>(mantissa);
    const double x = scale >= 0 ? m * kPow10[scale] : m / kPow10[-scale];
    v = negative ? -x : x;
    return true;
  }
  buf[n++] = 'e';
  auto er = std::to_chars(buf + n, buf + sizeof buf, expo);
  n = static_cast<int>(er.ptr - buf);
  double x = 0;
  auto res = std::from_chars(buf, buf + n, x);
  if (res.ec != std::errc() || res.ptr != buf + n) return false;
  if (!std::isfinite(x)) return false;
  v = x;
  return true;
}

// The usual real field, read straight from the line: blanks, a sign, at
// most 15 digits and a point, and nothing else. True when it was such a
// field (v is then set, as ParseReal sets it); anything else is left to the
// full reading.
bool QuickReal(std::string_view line, std::size_t pos, int w, int d, double& v) {
  const std::size_t end = std::min(line.size(), pos + static_cast<std::size_t>(w));
  unsigned long long mantissa = 0;
  int digits = 0, decimals = 0;
  bool negative = false, sign = false, point = false;
  for (std::size_t k = pos; k < end; ++k) {
    const char c = line[k];
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
      ++digits;
      decimals += point ? 1 : 0;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      continue;
    } else if (c == '.' && !point) {
      point = true;
    } else if ((c == '-' || c == '+') && !sign && digits == 0 && !point) {
      sign = true;
      negative = c == '-';
    } else {
      return false;
    }
  }
  // 15 digits stay below 2^53: the mantissa is exact, and so is its scaling
  // by a power of ten up to 10^22 (one correctly rounded division).
  if (digits == 0 || digits > 15) return false;
  const int scale = point ? decimals : d;
  if (scale > 22) return false;
  const double x = static_cast<double>(mantissa) / kPow10[scale];
  v = negative ? -x : x;
  return true;
}

// The usual integer field, read straight from the line: blanks, a sign
// ahead of the digits and at most 9 digits, and nothing else. True when it
// was such a field (v is then set, as ParseInt sets it); anything else is
// left to the full reading.
bool QuickInt(std::string_view line, std::size_t pos, int w, int& v) {
  const std::size_t end = std::min(line.size(), pos + static_cast<std::size_t>(w));
  int magnitude = 0, digits = 0;
  bool negative = false, sign = false;
  for (std::size_t k = pos; k < end; ++k) {
    const char c = line[k];
    if (c >= '0' && c <= '9') {
      if (++digits > 9) return false;
      magnitude = magnitude * 10 + (c - '0');
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      continue;
    } else if ((c == '-' || c == '+') && !sign && digits == 0) {
      sign = true;
      negative = c == '-';
    } else {
      return false;
    }
  }
  if (sign && digits == 0) return false;  // a bare sign is left to the full reading
  v = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

void Layout::write(std::string& out, std::span<const Value> values) const {
  Record rec(out);
  std::size_t next = 0;
  bool advance = true;
  for (int k = 0; k < n_; ++k) {
    const Item& it = items_[k];
    advance = true;
    // The two items of most columns, "1X" and "Fw.d" of a real, first: a
    // test each, ahead of the general dispatch.
    if (it.op == Op::Skip) {
      rec.skip(it.a);
      continue;
    }
    if (it.op == Op::Real && next < values.size() && values[next].kind() == Value::Kind::Real) {
      WriteFixed(rec, values[next++].asReal(), it.w, it.d);
      continue;
    }
    bool data = it.op == Op::Int || it.op == Op::Real || it.op == Op::Exp || it.op == Op::Text;
    if (data && next >= values.size()) break;
    switch (it.op) {
      case Op::Skip:
        rec.skip(it.a);
        break;
      case Op::Tab:
        rec.tab(it.a);
        break;
      case Op::Slash:
        rec.end();
        break;
      case Op::NoAdvance:
        advance = false;
        break;
      case Op::Literal: {
        std::string_view lit = text_.substr(it.a, it.b);
        char q = static_cast<char>(it.pad);
        // Put in runs up to each doubled quote, which stands for one.
        std::size_t from = 0;
        for (std::size_t i = 0; i < lit.size(); ++i)
          if (lit[i] == q && i + 1 < lit.size() && lit[i + 1] == q) {
            rec.put(lit.substr(from, i + 1 - from));
            from = ++i + 1;
          }
        rec.put(lit.substr(from));
        break;
      }
      case Op::Int: {
        const Value& v = values[next++];
        long long iv = 0;
        if (v.kind() == Value::Kind::Int) {
          WriteInt(rec, v.asInt(), it.w, it.d);
        } else if (v.kind() == Value::Kind::Real) {
          if (NearestInt(v.asReal(), iv))
            WriteInt(rec, iv, it.w, it.d);
          else
            Stars(rec, it.w);
        } else {
          throw InternalError("layout: text value for an I item in \"" + std::string(text_) + "\"");
        }
        break;
      }
      case Op::Real:
      case Op::Exp: {
        const Value& v = values[next++];
        double x = 0;
        if (v.kind() == Value::Kind::Real)
          x = v.asReal();
        else if (v.kind() == Value::Kind::Int)
          x = static_cast<double>(v.asInt());
        else
          throw InternalError("layout: text value for a real item in \"" + std::string(text_) + "\"");
        if (it.op == Op::Real)
          WriteFixed(rec, x, it.w, it.d);
        else
          WriteExp(rec, x, it.w, it.d);
        break;
      }
      case Op::Text: {
        const Value& v = values[next++];
        if (v.kind() != Value::Kind::Text)
          throw InternalError("layout: numeric value for an A item in \"" + std::string(text_) + "\"");
        WriteText(rec, v.asText(), it.w);
        break;
      }
    }
  }
  if (next < values.size())
    throw InternalError("layout: more values than items in \"" + std::string(text_) + "\"");
  if (advance)
    rec.end();
  else
    rec.holdOpen();
}

ReadResult Layout::read(std::string_view line, std::span<const Target> targets) const {
  std::size_t pos = 0;
  std::size_t next = 0;
  char buf[300];
  for (int k = 0; k < n_ && next < targets.size(); ++k) {
    const Item& it = items_[k];
    // "1X" between the fields, the commonest item, ahead of the dispatch.
    if (it.op == Op::Skip) {
      pos += it.a;
      continue;
    }
    switch (it.op) {
      case Op::Skip:
        pos += it.a;
        break;
      case Op::Tab:
        pos = it.a - 1u;
        break;
      case Op::Literal:
        pos += LiteralWidth(text_.substr(it.a, it.b), static_cast<char>(it.pad));
        break;
      case Op::Slash:
      case Op::NoAdvance:
        throw InternalError("layout: '/' or '$' in an input layout");
      case Op::Int:
      case Op::Real:
      case Op::Exp: {
        const Target& t = targets[next];
        if (it.op == Op::Int && t.kind() == Target::Kind::Int &&
            QuickInt(line, pos, it.w, *static_cast<int*>(t.ptr()))) {
          pos += it.w;
          ++next;
          break;
        }
        double quick = 0;
        if (it.op != Op::Int && t.kind() != Target::Kind::Int && t.kind() != Target::Kind::Text &&
            QuickReal(line, pos, it.w, it.d == 0xFF ? 0 : it.d, quick)) {
          if (t.kind() == Target::Kind::Float)
            *static_cast<float*>(t.ptr()) = static_cast<float>(quick);
          else
            *static_cast<double*>(t.ptr()) = quick;
          pos += it.w;
          ++next;
          break;
        }
        std::string_view s = Squeeze(line, pos, it.w, buf);
        ReadResult fail{false, static_cast<int>(next) + 1, static_cast<int>(pos) + 1};
        if (t.kind() == Target::Kind::Text) throw InternalError("layout: text target for a number");
        if (it.op == Op::Int) {
          long long v = 0;
          if (!ParseInt(s, v)) return fail;
          if (t.kind() == Target::Kind::Int) {
            if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return fail;
            *static_cast<int*>(t.ptr()) = static_cast<int>(v);
          } else if (t.kind() == Target::Kind::Float) {
            *static_cast<float*>(t.ptr()) = static_cast<float>(v);
          } else {
            *static_cast<double*>(t.ptr()) = static_cast<double>(v);
          }
        } else {
          double v = 0;
          if (!ParseReal(s, it.d == 0xFF ? 0 : it.d, v)) return fail;
          if (t.kind() == Target::Kind::Float) {
            float f = static_cast<float>(v);
            if (!std::isfinite(f)) return fail;
            *static_cast<float*>(t.ptr()) = f;
          } else if (t.kind() == Target::Kind::Double) {
            *static_cast<double*>(t.ptr()) = v;
          } else {
            // A real field read into an integer keeps the integer part.
            if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return fail;
            *static_cast<int*>(t.ptr()) = static_cast<int>(v);
          }
        }
        pos += it.w;
        ++next;
        break;
      }
      case Op::Text: {
        const Target& t = targets[next];
        if (t.kind() != Target::Kind::Text) throw InternalError("layout: number target for an A item");
        int n = t.textSize();
        int w = it.w == 0 ? n : it.w;
        char* dst = static_cast<char*>(t.ptr());
        // A field wider than the target keeps its rightmost characters; a
        // narrower one fills the target from the left, blank-padded.
        int from = w > n ? w - n : 0;
        for (int i = 0; i < n; ++i) {
          int col = from + i;
          std::size_t k2 = pos + static_cast<std::size_t>(col);
          dst[i] = (col < w && k2 < line.size()) ? line[k2] : ' ';
          if (dst[i] == '\r' || dst[i] == '\n') dst[i] = ' ';
        }
        pos += static_cast<std::size_t>(w);
        ++next;
        break;
      }
    }
  }
  if (next < targets.size())
    throw InternalError("layout: more targets than items in \"" + std::string(text_) + "\"");
  return {};
}

}  // namespace paddy::util
