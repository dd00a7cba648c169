// Column layout engine: writes and reads fixed-column records described by a
// layout text such as "2(1X,I5),1X,F5.1". A layout is parsed once, when the
// constant is built (at compile time for a constexpr Layout), never per record.
//
// Output items: Iw, Iw.m, Fw.d, Ew.d, Aw, A, nX, Tn, /, 'text' or "text",
// n(...) groups (nested), and $ (the record is not ended). Input items: Iw,
// Fw.d, Ew.d, Aw, A, nX, Tn. Writing or reading never allocates beyond the
// caller's output string.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "util/types.h"

namespace paddy::util {

// One value handed to a record writer: an integer, a real or a text.
// A real written by an I item is rounded to the nearest integer (half away
// from zero); a non-finite or out-of-range value then prints as asterisks.
class Value {
 public:
  enum class Kind : std::uint8_t { Int, Real, Text };

  constexpr Value() : kind_(Kind::Int) {}
  constexpr Value(int v) : kind_(Kind::Int), i_(v) {}                // NOLINT
  constexpr Value(long v) : kind_(Kind::Int), i_(v) {}               // NOLINT
  constexpr Value(long long v) : kind_(Kind::Int), i_(v) {}          // NOLINT
  constexpr Value(float v) : kind_(Kind::Real), r_(v) {}             // NOLINT
  constexpr Value(double v) : kind_(Kind::Real), r_(v) {}            // NOLINT
  constexpr Value(std::string_view v) : kind_(Kind::Text), s_(v) {}  // NOLINT
  constexpr Value(const char* v) : kind_(Kind::Text), s_(v) {}       // NOLINT
  Value(const std::string& v) : kind_(Kind::Text), s_(v) {}          // NOLINT
  template <int N>
  constexpr Value(const Text<N>& v) : kind_(Kind::Text), s_(v.view()) {}  // NOLINT

  constexpr Kind kind() const { return kind_; }
  constexpr long long asInt() const { return i_; }
  constexpr double asReal() const { return r_; }
  constexpr std::string_view asText() const { return s_; }

 private:
  Kind kind_;
  long long i_ = 0;
  double r_ = 0;
  std::string_view s_;
};

// A fixed-capacity list of values, for records built in a loop (per-layer
// columns) without allocating.
template <int N>
class Values {
 public:
  Values& add(Value v) {
    if (n_ >= N) ThrowBadIndex(n_ + 1, N);
    v_[n_++] = v;
    return *this;
  }
  template <typename T, int M>
  Values& addRange(const Arr<T, M>& a, int from, int to) {
    for (int i = from; i <= to; ++i) add(a[i]);
    return *this;
  }
  std::span<const Value> span() const { return {v_.data(), static_cast<std::size_t>(n_)}; }

 private:
  std::array<Value, N> v_{};
  int n_ = 0;
};

// Where one field read from a record goes.
class Target {
 public:
  enum class Kind : std::uint8_t { Int, Float, Double, Text };

  Target(int& v) : kind_(Kind::Int), p_(&v) {}        // NOLINT
  Target(float& v) : kind_(Kind::Float), p_(&v) {}    // NOLINT
  Target(double& v) : kind_(Kind::Double), p_(&v) {}  // NOLINT
  template <int N>
  Target(Text<N>& v) : kind_(Kind::Text), p_(v.data()), n_(N) {}  // NOLINT
  Target(char& v) : kind_(Kind::Text), p_(&v), n_(1) {}           // NOLINT

  Kind kind() const { return kind_; }
  void* ptr() const { return p_; }
  int textSize() const { return n_; }

 private:
  Kind kind_;
  void* p_;
  int n_ = 0;
};

// Outcome of reading one record. On failure `field` is the 1-based number of
// the target that could not be read and `column` the first column of its
// field; the targets before it have been filled, the others are unchanged.
struct ReadResult {
  bool ok = true;
  int field = 0;
  int column = 0;
  explicit operator bool() const { return ok; }
};

class Layout {
 public:
  enum class Op : std::uint8_t { Int, Real, Exp, Text, Skip, Tab, Literal, Slash, NoAdvance };
  struct Item {
    Op op;
    std::uint8_t w;  // field width; 0 for A without width
    std::uint8_t d;  // decimals (F, E) or minimum digits (I); 0xFF = none given
    std::uint8_t pad = 0;
    std::uint16_t a = 0;  // X count, T column, or literal offset in the text
    std::uint16_t b = 0;  // literal length
  };
  static constexpr int kMaxItems = 192;  // longest expanded layout of any record

  // Parses the layout text; groups are expanded. A malformed text throws
  // (a compile error when the Layout is constexpr).
  constexpr explicit Layout(std::string_view text) : text_(text) { parse(); }

  // Appends the record(s) to `out`; each record ends with '\n' unless the
  // layout ends with '$' (the record then stays open at the position X or T
  // left, blanks included). X and T only move the position: blanks appear
  // only before characters written after them. Writing stops at the first
  // data item for which no value is left. More values than data items throw
  // InternalError.
  void write(std::string& out, std::span<const Value> values) const;
  void write(std::string& out, std::initializer_list<Value> values) const {
    write(out, std::span<const Value>(values.begin(), values.size()));
  }
  // The same into a fresh string (tests and one-off messages).
  std::string format(std::initializer_list<Value> values) const {
    std::string s;
    write(s, values);
    return s;
  }
  std::string format(std::span<const Value> values) const {
    std::string s;
    write(s, values);
    return s;
  }

  // Reads one record (line) into the targets, in order. Columns past the end
  // of the line read as blanks. A blank numeric field reads as 0; blanks
  // inside a numeric field are ignored; Fw.d without a point has d implied
  // decimals. A field that is not a number, or not finite, fails the read.
  ReadResult read(std::string_view line, std::span<const Target> targets) const;
  ReadResult read(std::string_view line, std::initializer_list<Target> targets) const {
    return read(line, std::span<const Target>(targets.begin(), targets.size()));
  }

  constexpr int itemCount() const { return n_; }
  constexpr const Item& item(int i) const { return items_[i]; }
  constexpr std::string_view text() const { return text_; }

 private:
  constexpr void parse();
  constexpr void push(Item it) {
    if (n_ >= kMaxItems) throw std::logic_error("layout has too many items");
    items_[n_++] = it;
  }
  // Parses items from text_[pos] up to a closing ')' or the end; returns pos.
  constexpr std::size_t parseList(std::size_t pos, int depth);
  // The steps of the parser, each reading from text_[pos] and moving pos
  // past what it read: blanks; a count, width or column (digits, below
  // 10000); a quoted text; a group n(...) with its count; an X or T item;
  // a data item (I, F, E, A) with its count.
  static constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
  constexpr void skipBlanks(std::size_t& pos) const;
  constexpr int number(std::size_t& pos) const;
  constexpr void parseLiteral(std::size_t& pos);
  constexpr void parseGroup(std::size_t& pos, int repeat, int depth);
  constexpr void parsePosition(std::size_t& pos, char u, int repeat, bool counted);
  constexpr void parseData(std::size_t& pos, char u, int repeat);

  std::string_view text_;
  std::array<Item, kMaxItems> items_{};
  int n_ = 0;
};

// ---- constexpr parser -------------------------------------------------------

constexpr void Layout::parse() {
  std::size_t pos = parseList(0, 0);
  if (pos != text_.size()) throw std::logic_error("layout: unbalanced ')'");
}

constexpr void Layout::skipBlanks(std::size_t& pos) const {
  while (pos < text_.size() && text_[pos] == ' ') ++pos;
}

// Counts, widths and columns of a record line stay far below 10000.
constexpr int Layout::number(std::size_t& pos) const {
  int v = 0;
  bool any = false;
  while (pos < text_.size() && isDigit(text_[pos])) {
    v = v * 10 + (text_[pos] - '0');
    if (v > 9999) throw std::logic_error("layout: number too large");
    ++pos;
    any = true;
  }
  if (!any) throw std::logic_error("layout: number expected");
  return v;
}

constexpr std::size_t Layout::parseList(std::size_t pos, int depth) {
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; };
  while (true) {
    skipBlanks(pos);
    if (pos >= text_.size()) {
      if (depth > 0) throw std::logic_error("layout: missing ')'");
      return pos;
    }
    char c = text_[pos];
    if (c == ')') return pos;  // the caller checks that it closes a group
    if (c == ',') {
      ++pos;
    } else if (c == '/') {
      push({Op::Slash, 0, 0xFF});
      ++pos;
    } else if (c == '$') {
      push({Op::NoAdvance, 0, 0xFF});
      ++pos;
    } else if (c == '\'' || c == '"') {
      parseLiteral(pos);
    } else {
      int repeat = 1;
      bool counted = false;
      if (isDigit(c)) {
        repeat = number(pos);
        counted = true;
        skipBlanks(pos);
        if (pos >= text_.size()) throw std::logic_error("layout: item expected after count");
        c = text_[pos];
      }
      if (c == '(') {
        parseGroup(pos, repeat, depth);
        continue;
      }
      const char u = upper(c);
      ++pos;
      if (u == 'X' || u == 'T') {
        parsePosition(pos, u, repeat, counted);
      } else {
        parseData(pos, u, repeat);
      }
    }
  }
}

// A quoted text from its opening quote at text_[pos] to the closing one. A
// doubled quote inside the text stands for one quote; the literal is kept as
// written and the writer undoubles it.
constexpr void Layout::parseLiteral(std::size_t& pos) {
  const char q = text_[pos];
  ++pos;
  std::size_t start = pos;
  while (true) {
    if (pos >= text_.size()) throw std::logic_error("layout: unterminated text");
    if (text_[pos] == q) {
      if (pos + 1 < text_.size() && text_[pos + 1] == q) {
        pos += 2;
        continue;
      }
      break;
    }
    ++pos;
  }
  Item it{Op::Literal, 0, 0xFF};
  it.pad = static_cast<std::uint8_t>(q);
  it.a = static_cast<std::uint16_t>(start);
  it.b = static_cast<std::uint16_t>(pos - start);
  push(it);
  ++pos;
}

// A group from its '(' at text_[pos] to its ')', expanded `repeat` times;
// 0(...) writes and reads nothing.
constexpr void Layout::parseGroup(std::size_t& pos, int repeat, int depth) {
  ++pos;
  const int first = n_;
  const std::size_t end = parseList(pos, depth + 1);
  if (end >= text_.size() || text_[end] != ')') throw std::logic_error("layout: missing ')'");
  pos = end + 1;
  const int last = n_;
  if (repeat == 0) n_ = first;
  for (int r = 1; r < repeat; ++r)
    for (int k = first; k < last; ++k) push(items_[k]);
}

// nX moves on n columns (X alone: one); Tn moves to column n and takes no
// count before it.
constexpr void Layout::parsePosition(std::size_t& pos, char u, int repeat, bool counted) {
  if (u == 'X') {
    Item it{Op::Skip, 0, 0xFF};
    it.a = static_cast<std::uint16_t>(repeat);
    push(it);
    return;
  }
  if (counted) throw std::logic_error("layout: count before T");
  Item it{Op::Tab, 0, 0xFF};
  it.a = static_cast<std::uint16_t>(number(pos));
  if (it.a < 1) throw std::logic_error("layout: T column must be >= 1");
  push(it);
}

// A data item with its width (A alone takes the value's length) and its
// decimals (F and E need them; for I they are the minimum digits), pushed
// `repeat` times.
constexpr void Layout::parseData(std::size_t& pos, char u, int repeat) {
  Op op{};
  if (u == 'I')
    op = Op::Int;
  else if (u == 'F')
    op = Op::Real;
  else if (u == 'E')
    op = Op::Exp;
  else if (u == 'A')
    op = Op::Text;
  else
    throw std::logic_error("layout: unknown item");
  Item it{op, 0, 0xFF};
  if (pos < text_.size() && isDigit(text_[pos])) {
    int w = number(pos);
    if (w < 1 || w > 255) throw std::logic_error("layout: bad width");
    it.w = static_cast<std::uint8_t>(w);
  } else if (op != Op::Text) {
    throw std::logic_error("layout: width expected");
  }
  if (pos < text_.size() && text_[pos] == '.') {
    if (op == Op::Text) throw std::logic_error("layout: A takes no decimals");
    ++pos;
    // More decimals (or minimum digits) than the field is wide can never
    // be written; 0xFF stays free to mean "none given".
    int d = number(pos);
    if (d > it.w || d >= 0xFF) throw std::logic_error("layout: decimals wider than the field");
    it.d = static_cast<std::uint8_t>(d);
  } else if (op == Op::Real || op == Op::Exp) {
    throw std::logic_error("layout: decimals expected");
  }
  for (int r = 0; r < repeat; ++r) push(it);
}

}  // namespace paddy::util
