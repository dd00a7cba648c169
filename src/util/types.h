// Basic value types shared by every subsystem: the model real, dates, 1-based
// fixed-size arrays and fixed-width blank-padded text fields.
// Nothing here allocates; array access is bound-checked in every build.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace paddy {

// Single-precision model real, as the model states its quantities.
using real = float;

// A date: two-digit year x 1000 + day of year (YYDDD); year 99 + 1 is 100.
using YearDay = std::int32_t;

constexpr int kMaxLayers = 20;  // deepest soil profile the model holds
constexpr int kMaxStages = 20;  // stage slots of the stage table

// A stage date not yet reached, or a planting date not yet known.
constexpr YearDay kNotReached = 999999;

// A broken internal invariant (bad array index, impossible layout). It ends the
// program with status 99 through main, like a reported input error.
class InternalError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

[[noreturn]] void ThrowBadIndex(int index, int size);

// Real-to-integer conversions for values whose range the caller has made
// sure of (by an input check or a clamp): NaN or a value beyond int is a
// broken invariant and throws InternalError, never undefined behaviour.
int TruncateChecked(double v);  // the integer part, toward zero
int RoundChecked(double v);     // the nearest integer, halves away from zero

// Fixed-size array indexed 1..N, as the model writes its per-layer and
// per-stage rules. An index outside 1..N throws InternalError.
template <typename T, int N>
class Arr {
 public:
  constexpr Arr() : v_{} {}

  constexpr T& operator[](int i) {
    if (i < 1 || i > N) ThrowBadIndex(i, N);
    return v_[i - 1];
  }
  constexpr const T& operator[](int i) const {
    if (i < 1 || i > N) ThrowBadIndex(i, N);
    return v_[i - 1];
  }

  static constexpr int size() { return N; }
  constexpr void fill(const T& x) { v_.fill(x); }
  constexpr T* data() { return v_.data(); }
  constexpr const T* data() const { return v_.data(); }

 private:
  std::array<T, N> v_;
};

template <typename T>
using Layers = Arr<T, kMaxLayers>;

// Text of exactly N characters, blank-padded on the right, as the input files
// and reports hold names and codes. Assignment cuts or pads to N.
template <int N>
class Text {
 public:
  constexpr Text() { c_.fill(' '); }
  constexpr Text(std::string_view s) { assign(s); }             // NOLINT: implicit by design
  constexpr Text(const char* s) : Text(std::string_view(s)) {}  // NOLINT
  Text(const std::string& s) : Text(std::string_view(s)) {}     // NOLINT

  constexpr void assign(std::string_view s) {
    c_.fill(' ');
    std::copy_n(s.begin(), std::min<std::size_t>(s.size(), N), c_.begin());
  }

  static constexpr int size() { return N; }
  // 1-based character access, as the model names "characters 5-6".
  constexpr char& at(int i) {
    if (i < 1 || i > N) ThrowBadIndex(i, N);
    return c_[i - 1];
  }
  constexpr char at(int i) const {
    if (i < 1 || i > N) ThrowBadIndex(i, N);
    return c_[i - 1];
  }
  constexpr char* data() { return c_.data(); }

  constexpr std::string_view view() const { return {c_.data(), N}; }
  // The characters before the trailing blanks.
  constexpr std::string_view trimmed() const {
    std::size_t n = N;
    while (n > 0 && c_[n - 1] == ' ') --n;
    return {c_.data(), n};
  }
  // Characters i..j (1-based, inclusive).
  constexpr std::string_view sub(int i, int j) const {
    if (i < 1 || j > N || i > j + 1) ThrowBadIndex(i < 1 ? i : j, N);
    return {c_.data() + i - 1, static_cast<std::size_t>(j - i + 1)};
  }
  constexpr bool blank() const { return trimmed().empty(); }
  std::string str() const { return std::string(view()); }

  // Equal when the texts match after blank padding to the longer length.
  constexpr bool operator==(std::string_view s) const {
    std::string_view t = trimmed();
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return t == s;
  }
  template <int M>
  constexpr bool operator==(const Text<M>& o) const {
    return *this == o.trimmed();
  }

 private:
  std::array<char, N> c_;
};

}  // namespace paddy
