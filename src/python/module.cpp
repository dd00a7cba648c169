// paddy._model: the model library for Python. Seasons run with the GIL
// released, many at once on C++ threads; results come back as plain columns
// (NumPy arrays and lists), which paddy/model.py turns into DataFrames with
// real dates. Texts cross as Latin-1 (every byte one character), as the
// package's readers read the files. Errors of the model raise
// paddy.ModelError; nothing here prints or exits.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "paddy/paddy.h"

namespace py = pybind11;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// ---- texts and errors -----------------------------------------------------------

// A text of the library (bytes of the files it reads and writes) as a str.
py::str Latin1(const std::string& s) {
  PyObject* o = PyUnicode_DecodeLatin1(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

// A str (of characters up to U+00FF) or bytes as the library's bytes.
std::string Bytes(const py::handle& h) {
  if (py::isinstance<py::bytes>(h)) return h.cast<std::string>();
  PyObject* b = PyUnicode_AsLatin1String(h.ptr());
  if (!b) throw py::error_already_set();
  return py::reinterpret_steal<py::bytes>(b).cast<std::string>();
}

// An error value, thrown across the binding and raised as paddy.ModelError.
struct ModelFailure {
  paddy::Error error;
};

py::dict ErrorDict(const paddy::Error& e) {
  py::dict d;
  d["key"] = e.key;
  d["number"] = e.number;
  d["message"] = Latin1(e.message);
  d["file"] = Latin1(e.file);
  d["line"] = e.line;
  d["field"] = Latin1(e.field);
  d["text"] = Latin1(e.text);
  return d;
}

template <class T>
T ValueOr(paddy::Expected<T> e) {
  if (!e) throw ModelFailure{e.error()};
  return e.value();
}

// The error of a row that an exception of the C++ runtime ended (memory
// ran out): a row's error, never a crash.
paddy::Error InternalError(const std::string& what) {
  paddy::Error e;
  e.message = " The run failed inside the library: " + what + "\n";
  e.text = e.message;
  return e;
}

// ---- inputs ----------------------------------------------------------------------

struct PyInputs {
  paddy::Inputs in;
};

paddy::Station StationOf(const py::dict& d) {
  paddy::Station s;
  s.id = d["id"].cast<std::string>();
  s.latitude = d["latitude"].cast<double>();
  s.longitude = d["longitude"].cast<double>();
  s.elevation = d["elevation"].cast<double>();
  s.tempAnnualMean = d["tav"].cast<double>();
  s.tempAnnualAmp = d["amp"].cast<double>();
  s.refHeight = d["ref_height"].cast<double>();
  s.windHeight = d["wind_height"].cast<double>();
  s.co2 = d["co2"].cast<double>();
  return s;
}

using Column = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The days of a table of columns: years, days of the year and the values,
// each as long as `years`.
std::vector<paddy::WeatherDay> DaysOf(
    const py::array_t<int, py::array::c_style | py::array::forcecast>& years,
    const py::array_t<int, py::array::c_style | py::array::forcecast>& doys,
    const std::vector<Column>& values) {
  const auto n = static_cast<std::size_t>(years.size());
  if (static_cast<std::size_t>(doys.size()) != n || values.size() != 8)
    throw py::value_error("a table of days needs its years, days and eight columns of values");
  for (const Column& c : values)
    if (static_cast<std::size_t>(c.size()) != n)
      throw py::value_error("the columns of a table of days differ in length");
  std::vector<paddy::WeatherDay> days(n);
  const int* y = years.data();
  const int* j = doys.data();
  for (std::size_t i = 0; i < n; ++i) {
    paddy::WeatherDay& w = days[i];
    w.year = y[i];
    w.day = j[i];
    w.solarRad = values[0].data()[i];
    w.tempMax = values[1].data()[i];
    w.tempMin = values[2].data()[i];
    w.rain = values[3].data()[i];
    w.dewPoint = values[4].data()[i];
    w.windRun = values[5].data()[i];
    w.par = values[6].data()[i];
    w.extra = values[7].data()[i];
  }
  return days;
}

// ---- results as columns ------------------------------------------------------------

// The codes of SUMMARY.OUT and which of them are texts: set once from the
// package's layout of the record.
struct SummaryCodes {
  std::vector<std::string> codes;
  std::vector<bool> text;
};

// What a simulate_many row keeps of its result, made on its worker thread:
// the summary of each complete year as numbers (and the texts of the text
// codes), the daily values asked for, and the error.
struct RowResult {
  std::vector<double> values;      // years x codes
  std::vector<std::string> texts;  // years x text codes
  int years = 0;
  std::vector<int> dailyYear, dailyDate;  // per output day
  std::vector<double> daily;              // output days x daily codes
  std::optional<paddy::Error> error;
};

void KeepSummary(const paddy::Year& y, const SummaryCodes& sc, std::vector<double>& values,
                 std::vector<std::string>& texts) {
  const std::size_t n = sc.codes.size();
  const std::size_t at = values.size();
  values.resize(at + n, std::nan(""));
  // The year's values stand in SUMMARY.OUT's order, which is the order of
  // the codes; a code missing from the year is looked up by name.
  for (std::size_t k = 0; k < n; ++k) {
    const paddy::SummaryValue* v = nullptr;
    if (k < y.summaryValues.size() && y.summaryValues[k].code == sc.codes[k]) {
      v = &y.summaryValues[k];
    } else {
      for (const paddy::SummaryValue& s : y.summaryValues)
        if (s.code == sc.codes[k]) v = &s;
    }
    if (sc.text[k]) texts.push_back(v ? v->text : std::string());
    if (v) values[at + k] = v->value;
  }
}

void KeepDaily(const paddy::Year& y, int year, std::vector<int>& years, std::vector<int>& dates,
               std::vector<double>& values) {
  const paddy::Daily& d = y.daily;
  for (std::size_t row = 0; row < d.date.size(); ++row) {
    years.push_back(year);
    dates.push_back(d.date[row]);
    for (const std::vector<double>& c : d.values) values.push_back(c[row]);
  }
}

RowResult Keep(const paddy::Result& r, const SummaryCodes& sc) {
  RowResult out;
  int year = 0;
  for (const paddy::Year& y : r.years) {
    ++year;
    if (!y.complete) continue;
    KeepSummary(y, sc, out.values, out.texts);
    ++out.years;
  }
  year = 0;
  for (const paddy::Year& y : r.years) KeepDaily(y, ++year, out.dailyYear, out.dailyDate, out.daily);
  out.error = r.error;
  return out;
}

template <class T>
py::array_t<T> Array(const std::vector<T>& v, std::size_t columns = 0) {
  if (columns == 0) {
    py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
    std::copy(v.begin(), v.end(), a.mutable_data());
    return a;
  }
  py::array_t<T> a({static_cast<py::ssize_t>(v.size() / columns), static_cast<py::ssize_t>(columns)});
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

paddy::Options OptionsOf(const std::vector<std::string>& daily, int interval, const std::string& mode,
                         int runNumber, int files, const std::string& directory) {
  paddy::Options o;
  o.daily = daily;
  o.outputInterval = interval;
  if (mode.size() != 1) throw py::value_error("the run mode is one letter");
  o.runMode = mode[0];
  o.runNumber = runNumber;
  o.files = files == 1   ? paddy::OutputFiles::kMemory
            : files == 2 ? paddy::OutputFiles::kDirectory
                         : paddy::OutputFiles::kNone;
  o.directory = directory;
  return o;
}

SummaryCodes CodesOf(const std::vector<std::string>& codes, const std::vector<bool>& text) {
  if (codes.size() != text.size()) throw py::value_error("every summary code needs its kind");
  return {codes, text};
}

// One season, every part of its result.
py::dict Simulate(const PyInputs& in, const std::vector<std::string>& daily, int interval,
                  const std::string& mode, int runNumber, int files, const std::string& directory,
                  const std::vector<std::string>& codes, const std::vector<bool>& textCodes) {
  const paddy::Options o = OptionsOf(daily, interval, mode, runNumber, files, directory);
  const SummaryCodes sc = CodesOf(codes, textCodes);
  paddy::Result r;
  {
    py::gil_scoped_release free;
    r = paddy::Simulate(in.in, o);
  }
  py::dict d;
  std::vector<double> values;
  std::vector<std::string> texts;
  py::list years;
  int index = 0;
  for (const paddy::Year& y : r.years) {
    ++index;
    py::dict yd;
    yd["index"] = index;
    yd["run"] = y.runNumber;
    yd["complete"] = y.complete;
    yd["in_summary_file"] = y.inSummaryFile;
    yd["treatment"] = Latin1(y.treatment);
    py::list stages, water, nitrogen;
    for (const paddy::StageDate& s : y.stages) stages.append(py::make_tuple(Latin1(s.stage), s.date));
    for (const paddy::BalanceRow& b : y.waterBalance)
      water.append(py::make_tuple(b.item, b.initial, b.initialDate));
    for (const paddy::BalanceRow& b : y.nitrogenBalance)
      nitrogen.append(py::make_tuple(b.item, b.initial, b.final, b.total, b.initialDate, b.finalDate));
    yd["stages"] = stages;
    yd["water"] = water;
    yd["nitrogen"] = nitrogen;
    years.append(yd);
    if (y.complete) KeepSummary(y, sc, values, texts);
  }
  std::vector<int> dailyYear, dailyDate;
  std::vector<double> dailyValues;
  index = 0;
  for (const paddy::Year& y : r.years) KeepDaily(y, ++index, dailyYear, dailyDate, dailyValues);
  d["years"] = years;
  d["summary"] = Array(values, sc.codes.size());
  py::list t;
  for (const std::string& s : texts) t.append(Latin1(s));
  d["summary_texts"] = t;
  d["daily_year"] = Array(dailyYear);
  d["daily_date"] = Array(dailyDate);
  d["daily"] = Array(dailyValues, std::max<std::size_t>(o.daily.size(), 1));
  d["console"] = Latin1(r.console);
  py::list diagnostics;
  for (const paddy::Diagnostic& g : r.diagnostics)
    diagnostics.append(py::make_tuple(Latin1(g.check), g.date, Latin1(g.text)));
  d["diagnostics"] = diagnostics;
  py::dict kept;
  for (const auto& [name, text] : r.files) kept[Latin1(name)] = Latin1(text);
  d["files"] = kept;
  d["hand_over"] = Latin1(r.handOver);
  d["error"] = r.error ? py::object(ErrorDict(*r.error)) : py::object(py::none());
  return d;
}

// Every row of a table of overrides: each row's inputs made and its season
// run on `jobs` threads with the GIL released; the results in the rows'
// order, whatever thread ran them.
py::dict SimulateMany(const PyInputs& base, const std::vector<Fields>& rows, int jobs,
                      const std::vector<std::string>& daily, int interval,
                      const std::vector<std::string>& codes, const std::vector<bool>& textCodes) {
  const paddy::Options o = OptionsOf(daily, interval, "N", 1, 0, "");
  const SummaryCodes sc = CodesOf(codes, textCodes);
  const std::size_t n = rows.size();
  std::vector<RowResult> out(n);
  {
    py::gil_scoped_release free;
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) {
        RowResult& r = out[i];
        try {
          if (rows[i].empty()) {
            r = Keep(paddy::Simulate(base.in, o), sc);
            continue;
          }
          paddy::Expected<paddy::Inputs> in = base.in.withFields(rows[i]);
          if (!in) {
            r.error = in.error();
            continue;
          }
          r = Keep(paddy::Simulate(in.value(), o), sc);
        } catch (const std::exception& e) {
          r = RowResult{};
          r.error = InternalError(e.what());
        } catch (...) {
          r = RowResult{};
          r.error = InternalError("an unknown exception");
        }
      }
    };
    const auto threads = static_cast<std::size_t>(std::max(1, jobs));
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < std::min(threads, n); ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
  }
  // The rows' results joined, in the rows' order: a failed run's years,
  // then a row of its error, with no values.
  std::size_t years = 0, days = 0;
  std::size_t texts = 0;  // the text codes
  for (bool t : sc.text) texts += t ? 1 : 0;
  for (const RowResult& r : out) {
    years += static_cast<std::size_t>(r.years) + (r.error ? 1 : 0);
    days += r.dailyDate.size();
  }
  std::vector<double> values;
  values.reserve(years * sc.codes.size());
  std::vector<int> summaryRow, dailyRow, dailyYear, dailyDate;
  std::vector<std::uint8_t> failed;
  summaryRow.reserve(years);
  failed.reserve(years);
  dailyRow.reserve(days);
  dailyYear.reserve(days);
  dailyDate.reserve(days);
  std::vector<double> dailyValues;
  dailyValues.reserve(days * o.daily.size());
  py::list textList(years * texts);
  py::list errors;
  std::size_t t = 0;
  // A text code holds the same text in most runs (the crop, the treatment):
  // one str for a text like the one above it.
  std::vector<std::pair<std::string, py::object>> above(texts);
  for (std::size_t i = 0; i < n; ++i) {
    RowResult& r = out[i];
    values.insert(values.end(), r.values.begin(), r.values.end());
    const std::size_t rowsOfRun = static_cast<std::size_t>(r.years) + (r.error ? 1 : 0);
    summaryRow.insert(summaryRow.end(), rowsOfRun, static_cast<int>(i));
    failed.insert(failed.end(), static_cast<std::size_t>(r.years), 0);
    for (std::size_t k = 0; k < r.texts.size(); ++k) {
      auto& [text, str] = above[k % texts];
      if (!str || text != r.texts[k]) {
        text = r.texts[k];
        str = Latin1(text);
      }
      textList[t++] = str;
    }
    if (r.error) {
      values.insert(values.end(), sc.codes.size(), std::nan(""));
      failed.push_back(1);
      for (std::size_t k = 0; k < texts; ++k) textList[t++] = py::none();
    }
    dailyRow.insert(dailyRow.end(), r.dailyDate.size(), static_cast<int>(i));
    dailyYear.insert(dailyYear.end(), r.dailyYear.begin(), r.dailyYear.end());
    dailyDate.insert(dailyDate.end(), r.dailyDate.begin(), r.dailyDate.end());
    dailyValues.insert(dailyValues.end(), r.daily.begin(), r.daily.end());
    errors.append(r.error ? py::object(ErrorDict(*r.error)) : py::object(py::none()));
    r = RowResult{};
  }
  py::dict d;
  d["summary"] = Array(values, sc.codes.size());
  d["summary_row"] = Array(summaryRow);
  d["summary_failed"] = Array(failed);
  d["summary_texts"] = textList;
  d["daily_row"] = Array(dailyRow);
  d["daily_year"] = Array(dailyYear);
  d["daily_date"] = Array(dailyDate);
  d["daily"] = Array(dailyValues, std::max<std::size_t>(o.daily.size(), 1));
  d["errors"] = errors;
  return d;
}

}  // namespace

PYBIND11_MODULE(_model, m) {
  m.doc() =
      "The compiled model of paddy: seasons simulated in memory. Use it through paddy.simulate, "
      "paddy.simulate_many and paddy.Inputs.";

  // paddy.ModelError is a class of the package's own Python code, raised
  // here with every part of the report.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const ModelFailure& f) {
      py::object cls = py::module_::import("paddy.model").attr("ModelError");
      py::object e = cls.attr("_of")(ErrorDict(f.error));
      PyErr_SetObject(cls.ptr(), e.ptr());
    }
  });

  py::class_<PyInputs>(m, "Inputs", "An experiment and the files its run reads (see paddy.Inputs).")
      .def_static(
          "from_files",
          [](const std::string& path) { return PyInputs{ValueOr(paddy::Inputs::FromFiles(path))}; },
          py::arg("path"))
      .def_static(
          "from_text",
          [](const std::string& name, const py::object& text) {
            return PyInputs{ValueOr(paddy::Inputs::FromText(name, Bytes(text)))};
          },
          py::arg("name"), py::arg("text"))
      .def(
          "with_fields",
          [](const PyInputs& in, const Fields& fields) {
            paddy::Expected<paddy::Inputs> e = [&] {
              py::gil_scoped_release free;
              return in.in.withFields(fields);
            }();
            return PyInputs{ValueOr(std::move(e))};
          },
          py::arg("fields"))
      .def(
          "with_file",
          [](const PyInputs& in, const std::string& name, const py::object& text) {
            return PyInputs{in.in.withFile(name, Bytes(text))};
          },
          py::arg("name"), py::arg("text"))
      .def(
          "with_weather",
          [](const PyInputs& in, const std::string& name, const py::dict& station,
             const py::array_t<int, py::array::c_style | py::array::forcecast>& years,
             const py::array_t<int, py::array::c_style | py::array::forcecast>& days,
             const std::vector<Column>& values) {
            return PyInputs{
                ValueOr(in.in.withWeather(name, StationOf(station), DaysOf(years, days, values)))};
          },
          py::arg("name"), py::arg("station"), py::arg("years"), py::arg("days"), py::arg("values"))
      .def_property_readonly("experiment_name",
                             [](const PyInputs& in) { return Latin1(in.in.experimentName()); })
      .def_property_readonly("experiment_text",
                             [](const PyInputs& in) { return Latin1(in.in.experimentText()); })
      .def("files", [](const PyInputs& in) {
        py::list l;
        for (const paddy::FileNeed& f : ValueOr(in.in.files()))
          l.append(py::make_tuple(Latin1(f.what), Latin1(f.name), f.required, f.present));
        return l;
      });

  m.def("simulate", &Simulate, py::arg("inputs"), py::arg("daily"), py::arg("interval"), py::arg("mode"),
        py::arg("run_number"), py::arg("files"), py::arg("directory"), py::arg("codes"),
        py::arg("text_codes"));
  m.def("simulate_many", &SimulateMany, py::arg("inputs"), py::arg("rows"), py::arg("jobs"), py::arg("daily"),
        py::arg("interval"), py::arg("codes"), py::arg("text_codes"));
  m.def("daily_codes", &paddy::DailyCodes);
  m.def("cores", [] { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); });
}
