// Record writer and reader of the column layout engine (parser in layout.h).
#include "util/layout.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace paddy::util {
namespace {

// Positional record buffer: X and T move the position; only written
// characters extend the record, as a fixed-column writer does.
class Record {
 public:
  explicit Record(std::string& out) : out_(out), start_(out.size()) {}

  void put(std::string_view s) {
    std::size_t at = start_ + pos_;
    if (out_.size() < at) out_.append(at - out_.size(), ' ');
    std::size_t overlap = std::min(s.size(), out_.size() - at);
    out_.replace(at, overlap, s.substr(0, overlap));
    out_.append(s.substr(overlap));
    pos_ += s.size();
  }
  void putRepeated(char c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) put(std::string_view(&c, 1));
  }
  void skip(std::size_t n) { pos_ += n; }
  // A record left open by '$' continues at the current position, so the
  // blanks that X or T moved over are written out (a prompt's trailing
  // blanks stand between it and the answer).
  void holdOpen() {
    std::size_t at = start_ + pos_;
    if (out_.size() < at) out_.append(at - out_.size(), ' ');
  }
  void tab(std::size_t column) { pos_ = column - 1; }
  void end() {
    out_.push_back('\n');
    start_ = out_.size();
    pos_ = 0;
  }

 private:
  std::string& out_;
  std::size_t start_;
  std::size_t pos_ = 0;
};

void Stars(Record& r, int w) {
  r.putRepeated('*', static_cast<std::size_t>(w));
}

// Right-aligns `s` in w columns, or asterisks when it does not fit.
void PutRight(Record& r, std::string_view s, int w) {
  if (static_cast<int>(s.size()) > w) {
    Stars(r, w);
    return;
  }
  r.putRepeated(' ', static_cast<std::size_t>(w) - s.size());
  r.put(s);
}

void WriteInt(Record& r, long long v, int w, int m) {
  char digits[32];
  unsigned long long mag =
      v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  auto res = std::to_chars(digits, digits + sizeof digits, mag);
  std::string_view ds(digits, static_cast<std::size_t>(res.ptr - digits));
  char buf[64];
  int n = 0;
  if (v < 0) buf[n++] = '-';
  int zeros = (m != 0xFF && m > static_cast<int>(ds.size())) ? m - static_cast<int>(ds.size()) : 0;
  if (zeros > 40) zeros = 40;
  for (int i = 0; i < zeros; ++i) buf[n++] = '0';
  // Iw.0 of zero writes blanks only.
  if (m == 0 && v == 0) {
    PutRight(r, "", w);
    return;
  }
  for (char c : ds) buf[n++] = c;
  PutRight(r, std::string_view(buf, static_cast<std::size_t>(n)), w);
}

// Rounds |x| half away from zero to d decimals on its exact binary value and
// returns the digits without a point: "12345" for 123.45 with d = 2. The
// caller guarantees ax < 10^255 and d < 255, so the expansion fits `buf` and
// `digits` (600 characters). Returns the number of integer digits.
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

void WriteFixed(Record& r, double x, int w, int d) {
  // A value of 10^w or more has more integer digits than the field holds.
  if (!std::isfinite(x) || std::fabs(x) >= std::pow(10.0, w)) {
    Stars(r, w);
    return;
  }
  char digits[600];
  int len = 0;
  int intDigits = RoundedDigits(std::fabs(x), d, digits, len);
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

// Nearest integer of a real, half away from zero; false when it does not fit.
bool NearestInt(double x, long long& out) {
  if (!std::isfinite(x)) return false;
  double rx = std::round(x);
  if (rx > 9.0e15 || rx < -9.0e15) return false;
  out = static_cast<long long>(rx);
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
  bool digitsSeen = false, point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      digitsSeen = true;
      buf[n++] = c;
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

}  // namespace

void Layout::write(std::string& out, std::span<const Value> values) const {
  Record rec(out);
  std::size_t next = 0;
  bool advance = true;
  for (int k = 0; k < n_; ++k) {
    const Item& it = items_[k];
    bool data = it.op == Op::Int || it.op == Op::Real || it.op == Op::Exp || it.op == Op::Text;
    if (data && next >= values.size()) break;
    advance = true;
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
        for (std::size_t i = 0; i < lit.size(); ++i) {
          rec.put(lit.substr(i, 1));
          if (lit[i] == q && i + 1 < lit.size() && lit[i + 1] == q) ++i;
        }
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
