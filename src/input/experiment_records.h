// The records of the experiment input file: for every line the reader reads,
// its column layout and, field by field, the readable key of the TOML form
// and the field's name in words with its unit; the order of the records in
// the file; and the names the output files take from it. The reader,
// `paddy check`, the TOML converter, the error reports and the tables the
// program exports for its Python and R readers all take them from here.
#pragma once

#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

#include "util/layout.h"
#include "util/types.h"

namespace paddy::input {

// Longest lists the experiment file holds.
constexpr int kMaxIrrigationRecords = 150;
// Becomes the capacity of kFertilizer. These constants reach the reader's tables through the last
// numbers of the list records, so a limit is changed here and not in the record.
constexpr int kMaxFertilizerRecords = 25;
constexpr int kMaxResidueRecords = 10;
constexpr int kMaxChemicalRecords = 10;
constexpr int kMaxTillageRecords = 10;
constexpr int kMaxEnvModRecords = 10;
constexpr int kMaxHarvestRecords = 3;
// Bounds kInitialLayer alone. The two soil tables, kSoilLayer and kSoilBottom, take kMaxLayers
// instead, so raising one limit leaves the other where it was.
constexpr int kMaxInitialLayers = 20;

// How a field's text is shown and written beyond its layout item.
enum class FieldKind : std::uint8_t {
  Int,     // Iw integer
  Real,    // Fw.d real
  Text,    // Aw text, trailing blanks dropped in TOML
  // Y and N are the two letters with a boolean meaning. The summary switch also takes A, which
  // therefore stays text: Y gives true, N gives false, A gives "A".
  Switch,  // A1 "Y"/"N" switch: a boolean in TOML, any other letter as text
  // Used where N is one code among several, as in the management record, so that it stays a letter
  // and does not become false.
  Letter,  // A1 code letter
  // YYDDD packs the year and the day of the year into one integer: 95032 is year 95, day 32. Some
  // fields of this kind also take plain day numbers, which is why the integer form has to remain
  // possible.
  Date,    // I5 YYDDD date: {year, day} in TOML when it is a date, else the integer
  // The zero fill matters because the digits continue a code that the record's skeleton has begun:
  // operation 1 must be written as 01 after "IR0" to give IR001.
  Digits,  // I2 operation or material digits, written zero-filled (IR001)
};

// Describes one data item by its position in the field array, since nothing here names a column.
// The string views do not own their text, so keys and words must come from string literals or
// other storage that lives as long as the tables.
struct FieldDef {
  std::string_view key;    // TOML key
  std::string_view words;  // name in words, unit in brackets
  FieldKind kind;
  // Set apart from the wording on purpose of being testable: most such fields say "not used" in
  // their words, but the title says "not read" and the initial layer bottom says "replaced by the
  // soil profile". Test this flag, not the text.
  bool used;               // false: read but no process uses it
  // Text for a person to read, not a value to parse, for example "seed 2510" or "3 plants per
  // hill". It is empty for a field whose blank has no stated meaning.
  std::string_view blank;  // what a blank or 0 is taken as, when the model gives it a meaning
  // Not explicit, so that a braced pair of key and words in a table converts to a used real field.
  // The arguments are positional: to give a blank meaning, kind and used must be written out too,
  // as the years field does. It is constexpr because the tables are compile-time constants.
  constexpr FieldDef(std::string_view k, std::string_view w, FieldKind kd = FieldKind::Real, bool u = true,
                     std::string_view b = {})
      : key(k), words(w), kind(kd), used(u), blank(b) {}
};

// The kind decides how many lines a record can take. Fixed and Heading stand for one line, while a
// List takes a varying number, which is why LineOf stops counting at the first one.
enum class RecordKind : std::uint8_t {
  Fixed,    // one line read with its layout
  List,     // one record of a list
  Heading,  // a line whose text is not read
};

// An aggregate filled by position, so a new member belongs at the end, with a default. Inserted
// earlier, it would shift the initialisers of the records below.
struct RecordDef {
  RecordKind kind;
  // Not unique on its own: the irrigation heading and the irrigation header record both use
  // "irrigation", as do other headings and the records under them. Kind and table together
  // identify a record.
  std::string_view table;            // TOML table (array of tables for a list); heading key for a heading
  std::string_view words;            // what the line holds, in words
  // Written in the Fortran style: nX skips n columns, a number before a letter or a bracket
  // repeats it, and the rest are data items with their widths. "15X,A8" thus puts one text item in
  // columns 16 to 23.
  util::Layout layout;               // as the reader reads it (a heading: "A20")
  // Matched to the layout by position, counting data items and not the nX skips. A field in the
  // middle can't be dropped just because it isn't used, or the later keys would move to the wrong
  // columns. Trailing items may go undescribed: kManagement names 5 of the 8 letters in its
  // layout. The span does not own the array, which must outlive the record.
  std::span<const FieldDef> fields;  // the layout's first data items, in order
  // Has to fit into columns that the layout skips, or it would run into a field. "MODEL" lies
  // within the 15 skipped columns of kModel.
  std::string_view skeleton;         // text of the columns no field covers, as the program writes it;
                                     // for a heading its usual text
  int capacity = 0;                  // longest list
  // For a list whose dates are days after planting when a management code
  // is "D": that code's key in the management record ("irrigation").
  std::string_view daysCode = {};
};

namespace records {

using K = FieldKind;

// ---- A. header and file list ----------------------------------------------
inline constexpr FieldDef kTitleFields[] = {
    {"text", "experiment title (not read)", K::Text, false},
    {"number", "header number handed to the overview report", K::Int},
};
// The title fills columns 1 to 55 and the number 56 to 60. With no gap between or before them
// there is no room for a skeleton, so it is empty.
inline constexpr RecordDef kTitle{RecordKind::Fixed,      "title",      "title line",
                                  util::Layout{"A55,I5"}, kTitleFields, ""};
inline constexpr FieldDef kModelFields[] = {{"name", "model name in the output headers", K::Text}};
inline constexpr RecordDef kModel{RecordKind::Fixed,      "model",      "model name",
                                  util::Layout{"15X,A8"}, kModelFields, "MODEL"};

// Describes just the first item of kFileLayout. The directory columns of the records that use it,
// the measured-data and pest progress files, have no key.
inline constexpr FieldDef kNameFields[] = {{"name", "file name", K::Text}};
inline constexpr FieldDef kNamePathFields[] = {
    {"name", "file name", K::Text}, {"path", "directory path (blank: working directory)", K::Text}};
inline constexpr FieldDef kUnusedFileFields[] = {{"name", "file name (not used)", K::Text, false},
                                                 {"path", "directory path (not used)", K::Text, false}};
// The name lies in columns 16 to 27 and the directory in 29 to 108. Column 28 separates them, so a
// name can have at most 12 characters.
inline constexpr util::Layout kFileLayout{"15X,A12,1X,A80"};
// The name does more than identify the file: its characters 10 and 11, columns 25 and 26 of this
// line, go into the output names. For ABCD9501.RIX these are "RI", so with the stem RUN1 the
// overview file is RUN1.RIO.
inline constexpr RecordDef kDataFile{RecordKind::Fixed, "files.data",    "the experiment's own file name",
                                     kFileLayout,       kNamePathFields, "DATA FILE"};
inline constexpr RecordDef kMeasuredFile{RecordKind::Fixed, "files.measured", "measured-data file",
                                         kFileLayout,       kNameFields,      "MEASURED"};
inline constexpr RecordDef kPestProgressFile{RecordKind::Fixed, "files.pest_progress", "pest progress file",
                                             kFileLayout,       kNameFields,           "PEST PROGR"};
inline constexpr RecordDef kSpeciesFile{RecordKind::Fixed, "files.species", "species parameter file",
                                        kFileLayout,       kNamePathFields, "SPECIES"};
// Holds a place in the file. Without it in kOrder the records after it would move up one line and
// LineOf would give wrong numbers for them.
inline constexpr RecordDef kUnusedFile8{RecordKind::Fixed, "files.unused_8",  "file line 8 (not used)",
                                        kFileLayout,       kUnusedFileFields, "NOT USED"};
inline constexpr RecordDef kUnusedFile9{RecordKind::Fixed, "files.unused_9",  "file line 9 (not used)",
                                        kFileLayout,       kUnusedFileFields, "NOT USED"};
inline constexpr RecordDef kPestParamFile{RecordKind::Fixed, "files.pest_params", "pest parameter file",
                                          kFileLayout,       kNamePathFields,     "PEST PARAM"};
inline constexpr RecordDef kUnusedFile11{RecordKind::Fixed, "files.unused_11", "file line 11 (not used)",
                                         kFileLayout,       kUnusedFileFields, "NOT USED"};
// Which of the two files is named goes with the weather letter in kMethods: M and G stand for a
// weather file, S and W for generated weather.
inline constexpr RecordDef kWeatherFile{
    RecordKind::Fixed, "files.weather", "weather file, or generator parameter file",
    kFileLayout,       kNamePathFields, "WEATHER"};
inline constexpr FieldDef kOutputFields[] = {
    {"stem", "output stem (OVERVIEW: default output names)", K::Text}};
// The stem has eight columns, 16 to 23, and "OVERVIEW", the stem that selects the default names,
// fills them exactly.
inline constexpr RecordDef kOutput{RecordKind::Fixed,      "output",      "output stem",
                                   util::Layout{"15X,A8"}, kOutputFields, "OUTPUT"};

// ---- B. run control and options ---------------------------------------------
inline constexpr FieldDef kGeneralFields[] = {
    {"years", "years in the sequence", K::Int, true, "1 year"},
    {"unused_2", "integer (not used)", K::Int, false},
    {"unused_3", "letter (not used)", K::Letter, false},
    {"start", "first simulated day (date)", K::Date},
    {"seed", "seed of the weather generator", K::Int, true, "seed 2510"},
    {"note", "text (not used)", K::Text, false},
    {"unused_7", "letter (not used)", K::Letter, false},
};
// The years stand in columns 19 to 20, the start in 34 to 38 and the seed in 40 to 44. The integer
// and the letter between years and start are listed although no process uses them, because start
// must remain the fourth data item.
inline constexpr RecordDef kGeneral{
    RecordKind::Fixed,       "run",
    "years, start and seed", util::Layout{"18X,I2,2X,I4,5X,A1,2(1X,I5),1X,A25,5X,A1"},
    kGeneralFields,          "GENERAL"};
// The last two switches differ from the others: they say whether the dates of the chemical and
// tillage records move with the year, not whether a process is simulated.
inline constexpr FieldDef kProcessFields[] = {
    {"water", "water simulated (switch)", K::Switch},
    {"nitrogen", "nitrogen simulated (switch)", K::Switch},
    {"unused_3", "letter (not used)", K::Letter, false},
    {"phosphorus", "phosphorus simulated (switch)", K::Switch},
    {"unused_5", "letter (not used)", K::Letter, false},
    {"pests", "pests simulated (switch)", K::Switch},
    {"chemicals", "chemical dates moved with the year (switch)", K::Switch},
    {"tillage", "tillage dates moved with the year (switch)", K::Switch},
};
// Puts the k-th letter in column 14 + 6k: the first in 20, the second in 26, the eighth in 62. The
// process switches and the management codes share it, so a change here moves both.
inline constexpr util::Layout kSwitchLayout{"14X,8(5X,A1)"};
inline constexpr RecordDef kProcesses{RecordKind::Fixed, "processes",    "process switches",
                                      kSwitchLayout,     kProcessFields, "PROCESSES"};
inline constexpr FieldDef kMethodFields[] = {
    {"weather", "weather method (M, G file; S, W generated)", K::Letter},
    {"initial_conditions", "initial conditions (M from the file, S saved)", K::Letter},
    {"unused_3", "letter (not used)", K::Letter, false},
    {"evapotranspiration", "evapotranspiration method (R Priestley-Taylor, P Penman)", K::Letter},
    {"unused_5", "letter (not used)", K::Letter, false},
    {"unused_6", "letter (not used)", K::Letter, false},
    {"hydrology", "hydrology method", K::Letter},
    {"nitrogen_option", "nitrogen option (digit)", K::Int},
};
// Has the same columns as kSwitchLayout, but the eighth item, in column 62, is an integer digit
// for the nitrogen option and not a letter, so the layout can't be shared.
inline constexpr RecordDef kMethods{
    RecordKind::Fixed, "methods", "methods", util::Layout{"14X,7(5X,A1),5X,I1"}, kMethodFields, "METHODS"};
// The keys irrigation, fertilizer, residue and harvest are also the daysCode values of the
// matching list records. Renaming one here without changing the record would break the link that
// tells whether the list's dates are days after planting.
inline constexpr FieldDef kManagementFields[] = {
    {"planting", "planting code (R on the date, A automatic window)", K::Letter},
    {"irrigation", "irrigation code (A, R, D, F, P, W, N)", K::Letter},
    {"fertilizer", "fertilizer code (R, D, A, N)", K::Letter},
    {"residue", "residue code (R, D, A, N)", K::Letter},
    {"harvest", "harvest code (M, R, D, G, A)", K::Letter},
};
// Five codes are described, in columns 20, 26, 32, 38 and 44. The layout's last three letters have
// no field.
inline constexpr RecordDef kManagement{RecordKind::Fixed, "management",      "management codes",
                                       kSwitchLayout,     kManagementFields, "MANAGEMENT"};
// The interval is the one number among the letters. The summary is a switch that also takes A,
// which is kept as text because it is neither Y nor N.
inline constexpr FieldDef kOutputSwitchFields[] = {
    {"unused_1", "letter (not used)", K::Letter, false},
    {"overview", "overview report (switch)", K::Switch},
    {"summary", "season summary (Y, A, N)", K::Switch},
    {"interval", "output interval (days)", K::Int},
    {"growth", "growth output (switch)", K::Switch},
    {"carbon", "carbon output (switch)", K::Switch},
    {"water", "water output (switch)", K::Switch},
    {"nitrogen", "nitrogen output (switch)", K::Switch},
    {"phosphorus", "phosphorus output (switch)", K::Switch},
    {"pests", "pest output (switch)", K::Switch},
    {"wide", "wide records (switch)", K::Switch},
    {"extra_header", "header of the extra daily file (switch)", K::Switch},
    {"unused_13", "letter (not used)", K::Letter, false},
};
// The two-digit interval ends in column 38, where the fourth letter of the other option lines
// stands, so the later switches keep the same six-column steps, from 44 to 92. Two columns limit
// the interval to 99 days.
inline constexpr RecordDef kOutputSwitches{RecordKind::Fixed,   "outputs",
                                           "output switches",   util::Layout{"14X,3(5X,A1),4X,I2,9(5X,A1)"},
                                           kOutputSwitchFields, "OUTPUTS"};

// ---- C. automatic management -------------------------------------------------
inline constexpr FieldDef kPlantingWindowFields[] = {
    {"earliest", "earliest planting date (date, or day of year)", K::Date},
    {"latest", "latest planting date (date, or day of year)", K::Date},
    {"soil_water_low", "lowest available soil water (%)", K::Real},
    {"soil_water_high", "highest available soil water (%)", K::Real},
    {"soil_water_depth", "depth of the available soil water (cm)", K::Real},
    {"soil_temp_high", "highest soil temperature for planting (degC)", K::Real},
    {"soil_temp_low", "lowest soil temperature for planting (degC)", K::Real},
};
// Mind the order of the limits: soil water gives the lowest value first, in columns 28 to 32, but
// soil temperature gives the highest first, in 46 to 50, and the lowest in 52 to 56. The two dates
// come before them, in 16 to 20 and 22 to 26.
inline constexpr RecordDef kPlantingWindow{
    RecordKind::Fixed,           "automatic.planting",
    "automatic planting window", util::Layout{"14X,2(1X,I5),5(1X,F5.0)"},
    kPlantingWindowFields,       "PLANTING"};
// The units differ between neighbours: the threshold is a percentage of available water, while the
// efficiency is a fraction, so 75 % is entered as 0.75.
inline constexpr FieldDef kAutoIrrigationFields[] = {
    {"depth", "depth of the irrigation judgement (cm)", K::Real},
    {"threshold", "irrigation threshold (% of available water)", K::Real},
    {"unused_3", "real (not used)", K::Real, false},
    {"unused_code", "code (not used)", K::Text, false},
    {"method", "irrigation method code", K::Text},
    {"amount", "amount per automatic irrigation (mm)", K::Real},
    {"efficiency", "irrigation efficiency (fraction)", K::Real},
};
// The amount stands in columns 46 to 50 and the efficiency in 52 to 56. The latter has three
// decimals in five columns, as in 0.750, which suits a fraction but leaves one digit before the
// point.
inline constexpr RecordDef kAutoIrrigation{
    RecordKind::Fixed,      "automatic.irrigation",
    "automatic irrigation", util::Layout{"14X,3(1X,F5.0),2(1X,A5),1X,F5.1,1X,F5.3"},
    kAutoIrrigationFields,  "IRRIGATION"};
// The material code depends on the third value: it counts when that value is above 0. It is the
// whole code, such as FE005, unlike the fertilizer records, which hold its last two digits as a
// number.
inline constexpr FieldDef kAutoFertilizerFields[] = {
    {"value_1", "automatic fertilizer value 1", K::Real},
    {"value_2", "automatic fertilizer value 2", K::Real},
    {"value_3", "automatic fertilizer value 3 (above 0: the material code counts)", K::Real},
    {"material", "fertilizer material code (FE005)", K::Text},
    {"unused_code", "code (not used)", K::Text, false},
};
// The line label is "NITROGEN" although the TOML table is automatic.fertilizer, so the two can't
// be derived from each other.
inline constexpr RecordDef kAutoFertilizer{RecordKind::Fixed,      "automatic.fertilizer",
                                           "automatic fertilizer", util::Layout{"14X,3(1X,F5.0),2(1X,A5)"},
                                           kAutoFertilizerFields,  "NITROGEN"};
// The day is a plain integer and not a Date because it counts from planting: 10 means ten days
// after planting, with no year in it.
inline constexpr FieldDef kAutoResidueFields[] = {
    {"unused_1", "real (not used)", K::Real, false},
    {"day", "automatic residue day (days after planting)", K::Int},
    {"depth", "automatic residue depth (cm)", K::Real},
};
inline constexpr RecordDef kAutoResidue{RecordKind::Fixed,   "automatic.residue",
                                        "automatic residue", util::Layout{"15X,F5.0,1X,I5,1X,F5.0"},
                                        kAutoResidueFields,  "RESIDUES"};
// The two percentages apply when there is no harvest record. With one, the percentages of the
// record itself are there for the purpose, in kHarvestFields.
inline constexpr FieldDef kHarvestWindowFields[] = {
    {"days_after_maturity", "days after maturity the harvest window opens", K::Int},
    {"last_date", "last date of the harvest window (date)", K::Date},
    {"product_pct", "product harvested without a harvest record (%)", K::Real},
    {"byproduct_pct", "by-product harvested without a harvest record (%)", K::Real},
};
// The layout reads seven items, two integers and five reals, but four are described. The last
// three reals, from column 40 on, have no key.
inline constexpr RecordDef kHarvestWindow{RecordKind::Fixed,    "automatic.harvest",
                                          "automatic harvest",  util::Layout{"14X,2(1X,I5),5(1X,F5.0)"},
                                          kHarvestWindowFields, "HARVEST"};

// ---- D. identification, cultivar and field --------------------------------------
inline constexpr FieldDef kExperimentFields[] = {
    {"code", "experiment code", K::Text},
    {"code2", "two characters of the overview report", K::Text},
    {"title", "experiment title", K::Text},
};
// The code stands in columns 4 to 11 and the title in 16 to 75. This title is marked as used,
// unlike the text on the first line of the file.
inline constexpr RecordDef kExperimentLine{RecordKind::Fixed,           "experiment",
                                           "experiment code and title", util::Layout{"3X,A8,1X,A2,1X,A60"},
                                           kExperimentFields,           ""};
inline constexpr FieldDef kTreatmentFields[] = {
    {"number", "treatment number", K::Int},
    {"digit_1", "first digit of the overview report", K::Int},
    {"digit_2", "second digit of the overview report", K::Int},
    {"digit_3", "third digit of the overview report", K::Int},
    {"name", "treatment name", K::Text},
};
// The number and the first digit touch, in columns 1 to 3 and 4, so the line must be cut by
// columns and not at blanks. "  21 0 0" is treatment 2 with the digits 1, 0 and 0.
inline constexpr RecordDef kTreatment{
    RecordKind::Fixed, "treatment", "treatment", util::Layout{"I3,I1,2(1X,I1),1X,A25"}, kTreatmentFields, ""};
inline constexpr FieldDef kCropFields[] = {
    {"code", "crop code (RI rice, FA fallow)", K::Text},
    {"cultivar", "cultivar code", K::Text},
    {"cultivar_name", "cultivar name", K::Text},
};
// The code is in columns 4 to 5, the cultivar code in 7 to 12 and its name in 14 to 29. Code and
// name have the same widths, 6 and 16, as in kCultivar.
inline constexpr RecordDef kCrop{
    RecordKind::Fixed, "crop", "crop and cultivar", util::Layout{"3X,A2,1X,A6,1X,A16"}, kCropFields, ""};
// Only the identifier is marked as used. The soil identifier at the end of the line does not
// choose the soil, whose profile stands further down in this same file.
inline constexpr FieldDef kFieldFields[] = {
    {"id", "field identifier", K::Text},
    {"text_1", "text (not used)", K::Text, false},
    {"text_2", "text (not used)", K::Text, false},
    {"value_1", "real (not used)", K::Real, false},
    {"value_2", "real (not used)", K::Real, false},
    {"code_1", "code (not used)", K::Text, false},
    {"value_3", "real (not used)", K::Real, false},
    {"value_4", "real (not used)", K::Real, false},
    {"code_2", "code (not used)", K::Text, false},
    {"code_3", "code (not used)", K::Text, false},
    {"value_5", "real (not used)", K::Real, false},
    {"soil", "soil identifier (not used)", K::Text, false},
};
// "2A4" makes two text items side by side, in columns 13 to 16 and 17 to 20, so they are two
// fields although no blank parts them.
inline constexpr RecordDef kField{
    RecordKind::Fixed, "field",
    "field",           util::Layout{"3X,A8,1X,2A4,1X,F5.0,1X,F5.0,1X,A5,2(1X,F5.0),2(1X,A5),1X,F5.0,1X,A10"},
    kFieldFields,      ""};
inline constexpr FieldDef kFieldPositionFields[] = {
    {"latitude", "latitude (degrees, not used)", K::Real, false},
    {"longitude", "longitude (degrees, not used)", K::Real, false},
    {"elevation", "elevation (m, not used)", K::Real, false},
    {"value_4", "real (not used)", K::Real, false},
    {"value_5", "real (not used)", K::Real, false},
    {"value_6", "real (not used)", K::Real, false},
    {"value_7", "real (not used)", K::Real, false},
};
// The separating blank comes after each of the two coordinates instead of before, so latitude is
// in columns 4 to 18, longitude in 20 to 34 and elevation starts right after the blank, in 36.
inline constexpr RecordDef kFieldPosition{
    RecordKind::Fixed,    "field.position",
    "field position",     util::Layout{"3X,2(F15.5,1X),F9.2,1X,F17.1,1X,F5.0,2(1X,F5.1)"},
    kFieldPositionFields, ""};

// ---- E. initial conditions and planting ---------------------------------------
inline constexpr FieldDef kInitialFields[] = {
    {"previous_crop", "previous crop code (not used)", K::Text, false},
    {"residue_date", "date of the initial residue (date)", K::Date},
    {"root_residue", "initial root residue (kg/ha)", K::Real},
    {"unused_4", "real (not used)", K::Real, false},
    {"unused_5", "real (not used)", K::Real, false},
    {"unused_6", "real (not used)", K::Real, false},
    {"water_table_depth", "initial water table depth (cm)", K::Real},
    {"residue_mass", "initial residue (kg/ha)", K::Real},
    {"residue_n_pct", "initial residue N (%)", K::Real},
    {"unused_10", "real (not used)", K::Real, false},
    {"residue_incorporation_pct", "initial residue incorporated (%)", K::Real},
    {"residue_depth", "initial residue incorporation depth (cm)", K::Real},
};
// The residue date is in columns 10 to 14. The three unused reals after the root residue have to
// stay in the list, or the water table depth, the seventh item in columns 40 to 44, would take the
// wrong key.
inline constexpr RecordDef kInitial{
    RecordKind::Fixed,
    "initial",
    "initial conditions",
    util::Layout{"3X,A2,4X,I5,2(1X,F5.0),2(1X,F5.2),1X,F5.1,1X,F5.0,2(1X,F5.2),2(1X,F5.0)"},
    kInitialFields,
    ""};
// The bottom typed here does not set the layer's depth, because the soil profile replaces it.
// Water is a volume fraction and the two nitrogen values are concentrations, not amounts per
// hectare.
inline constexpr FieldDef kInitialLayerFields[] = {
    {"bottom", "layer bottom (cm, replaced by the soil profile)", K::Real, false},
    {"water", "initial soil water (cm3/cm3)", K::Real},
    {"ammonium", "initial ammonium (ppm)", K::Real},
    {"nitrate", "initial nitrate (ppm)", K::Real},
};
// The number of layers is not stated in the file. The list runs on until the planting heading, the
// record that After gives for it, and holds at most 20 layers.
inline constexpr RecordDef kInitialLayer{RecordKind::List,    "initial.layer",
                                         "initial layer",     util::Layout{"3X,F5.0,1X,F5.3,2(1X,F5.1)"},
                                         kInitialLayerFields, "",
                                         kMaxInitialLayers};
// Units change along the line: row spacing is in metres, sowing depth in centimetres and seedling
// weight in milligrams per seedling. A blank or 0 for plants per hill is taken as 3.
inline constexpr FieldDef kPlantingFields[] = {
    {"date", "planting date (date)", K::Date},
    {"unused_2", "integer (not used)", K::Int, false},
    {"plant_population", "plants per m2", K::Real},
    {"field_population", "plants or hills per m2 in the field", K::Real},
    {"method", "planting method (S dry seed, P pregerminated, N, T transplanted)", K::Letter},
    {"distribution", "planting distribution letter", K::Letter},
    {"row_spacing", "row spacing (m)", K::Real},
    {"unused_8", "real (not used)", K::Real, false},
    {"sowing_depth", "sowing depth (cm)", K::Real},
    {"seedling_weight", "seedling value handed to transplanting (mg per seedling)", K::Real},
    {"seedling_age", "seedling age (days)", K::Real},
    {"nursery_temp", "nursery temperature (degC)", K::Real},
    {"plants_per_hill", "plants per hill", K::Real, true, "3 plants per hill"},
    {"unused_14", "real (not used)", K::Real, false},
};
// Fourteen items, the same number as the fields. The method letter is in column 32, the
// distribution letter in 38 and the plants per hill in 76 to 80.
inline constexpr RecordDef kPlanting{
    RecordKind::Fixed, "planting",
    "planting",        util::Layout{"3X,I5,3X,I3,2(1X,F5.1),2(5X,A1),2(1X,F5.0),1X,F5.1,5(1X,F5.0)"},
    kPlantingFields,   ""};

// ---- F. operations ----------------------------------------------------------------
inline constexpr FieldDef kIrrigationHeaderFields[] = {
    {"efficiency", "efficiency (fraction; above 0 replaces the automatic one under R, D)", K::Real},
    {"depth", "management depth (cm)", K::Real},
    {"threshold", "threshold (%)", K::Real},
    {"unused_4", "real (not used)", K::Real, false},
    {"unused_5", "code (not used)", K::Text, false},
    {"unused_6", "code (not used)", K::Text, false},
    {"amount", "amount per irrigation (mm)", K::Real},
};
// The efficiency comes first here, in columns 4 to 8, but near the end in kAutoIrrigation. An
// efficiency of 0 leaves the automatic one in force, and one above 0 replaces it under the codes R
// and D.
inline constexpr RecordDef kIrrigationHeader{
    RecordKind::Fixed,       "irrigation",
    "irrigation header",     util::Layout{"3X,F5.3,3(1X,F5.0),2(1X,A5),1X,F5.1"},
    kIrrigationHeaderFields, ""};
// The operation decides how the amount is to be understood, so it can't be labelled or converted
// as millimetres without looking at the operation first. The second value belongs to flood
// operations.
inline constexpr FieldDef kIrrigationFields[] = {
    {"date", "date (days after planting under code D)", K::Date},
    {"operation", "operation number (IR001: 1)", K::Digits},
    {"amount", "amount (mm, or a level, height or rate by operation)", K::Real},
    {"value", "second value (water regime of flood operations)", K::Int},
};
// The skeleton puts "IR0" in columns 10 to 12, just before the operation digits in 13 to 14, so
// operation 1 makes IR001 in 10 to 14. Its nine leading blanks are therefore significant. The date
// in 4 to 8 is written over blank columns.
inline constexpr RecordDef kIrrigation{
    RecordKind::List,  "irrigation.record", "irrigation record",   util::Layout{"3X,I5,4X,I2,1X,F5.0,1X,I5"},
    kIrrigationFields, "         IR0",      kMaxIrrigationRecords, "irrigation"};
// One amount is in use, the nitrogen in kg N/ha. The four amounts after it and the closing code
// keep their places in the line but drive no process.
inline constexpr FieldDef kFertilizerFields[] = {
    {"date", "date (days after planting under code D)", K::Date},
    {"material", "material number (FE005: 5)", K::Digits},
    {"method", "method code", K::Text},
    {"depth", "depth (cm)", K::Real},
    {"amount", "N amount (kg N/ha)", K::Real},
    {"unused_6", "amount (not used)", K::Real, false},
    {"unused_7", "amount (not used)", K::Real, false},
    {"unused_8", "amount (not used)", K::Real, false},
    {"unused_9", "amount (not used)", K::Real, false},
    {"unused_10", "code (not used)", K::Text, false},
};
// Works as in kIrrigation: "FE0" fills columns 10 to 12 and material 5, written as 05, completes
// FE005. The last member names the fertilizer code of the management record, whose letter D turns
// the dates into days after planting.
inline constexpr RecordDef kFertilizer{
    RecordKind::List,      "fertilizer",
    "fertilizer record",   util::Layout{"3X,I5,4X,I2,1X,A5,6(1X,F5.0),1X,A5"},
    kFertilizerFields,     "         FE0",
    kMaxFertilizerRecords, "fertilizer"};
// The type is the whole five-character code, as in RE001, and not two digits as in the irrigation
// and fertilizer records. That is why the residue record needs no skeleton.
inline constexpr FieldDef kResidueFields[] = {
    {"date", "date (days after planting under code D)", K::Date},
    {"type", "residue type code (RE001)", K::Text},
    {"amount", "amount (kg/ha)", K::Real},
    {"n_pct", "N (%)", K::Real},
    {"unused_5", "percentage (not used)", K::Real, false},
    {"unused_6", "percentage (not used)", K::Real, false},
    {"incorporation_pct", "incorporated (%)", K::Real},
    {"depth", "depth (cm)", K::Real},
    {"method", "method code", K::Text},
};
// The type stands in columns 10 to 14, the same columns in which the irrigation and fertilizer
// records build their codes from skeleton and digits.
inline constexpr RecordDef kResidue{
    RecordKind::List,   "residue",
    "residue record",   util::Layout{"3X,I5,1X,A5,1X,F5.0,3(1X,F5.2),2(1X,F5.0),1X,A5"},
    kResidueFields,     "",
    kMaxResidueRecords, "residue"};
// The dates are calendar dates. The chemicals switch in kProcesses says whether they move with the
// year.
inline constexpr FieldDef kChemicalFields[] = {
    {"date", "date", K::Date},
    {"code", "chemical code", K::Text},
    {"amount", "amount", K::Real},
    {"method", "method code", K::Text},
    {"unused_5", "depth (not used)", K::Real, false},
    {"unused_6", "code (not used)", K::Text, false},
};
// No daysCode is given, since the management record has no code for chemicals. The dates of this
// list are therefore not read as days after planting.
inline constexpr RecordDef kChemical{
    RecordKind::List, "chemical", "chemical record",  util::Layout{"3X,I5,1X,A5,1X,F5.0,1X,A5,1X,F5.0,1X,A5"},
    kChemicalFields,  "",         kMaxChemicalRecords};
inline constexpr FieldDef kTillageFields[] = {
    {"date", "date", K::Date},
    {"implement", "implement code", K::Text},
    {"unused_3", "depth (not used)", K::Real, false},
};
// Like the chemical records it has no daysCode. The tillage switch in kProcesses decides whether
// its dates move with the year.
inline constexpr RecordDef kTillage{
    RecordKind::List, "tillage", "tillage record",  util::Layout{"3X,I5,1X,A5,1X,F5.0"},
    kTillageFields,   "",        kMaxTillageRecords};
// After the date come eight pairs, a letter and then the value it applies to, so letter and value
// must be added or moved together. A day length pair of A and 1.5 lengthens the day by 1.5 hours,
// while R and 12.0 sets it to 12 hours.
inline constexpr FieldDef kEnvModFields[] = {
    {"date", "date", K::Date},
    {"day_length_code", "day length: A add, S subtract, M multiply, R replace", K::Letter},
    {"day_length", "day length value (h)", K::Real},
    {"radiation_code", "radiation code", K::Letter},
    {"radiation", "radiation value", K::Real},
    {"temp_max_code", "maximum temperature code", K::Letter},
    {"temp_max", "maximum temperature value (degC)", K::Real},
    {"temp_min_code", "minimum temperature code", K::Letter},
    {"temp_min", "minimum temperature value (degC)", K::Real},
    {"rain_code", "rain code", K::Letter},
    {"rain", "rain value (mm)", K::Real},
    {"co2_code", "CO2 code", K::Letter},
    {"co2", "CO2 value (ppm)", K::Real},
    {"dew_point_code", "dew point code", K::Letter},
    {"dew_point", "dew point value (degC)", K::Real},
    {"wind_code", "wind code", K::Letter},
    {"wind", "wind value (km/day)", K::Real},
};
// Pair k has its letter in column 4 + 6k and its value in the next four columns with no blank
// between: day length uses 10 and 11 to 14. CO2, the sixth pair, breaks the run of F4.1 items
// because its F4.0 leaves more room for whole digits.
inline constexpr RecordDef kEnvMod{RecordKind::List,
                                   "environment",
                                   "environment modification",
                                   util::Layout{"3X,I5,5(1X,A1,F4.1),1X,A1,F4.0,2(1X,A1,F4.1)"},
                                   kEnvModFields,
                                   "",
                                   kMaxEnvModRecords};
// The stage is an ordinary integer and not Digits, as it does not complete a code. In the
// component just the last character has an effect.
inline constexpr FieldDef kHarvestFields[] = {
    {"date", "date (days after planting under code D)", K::Date},
    {"stage", "growth stage number", K::Int},
    {"component", "component (its last character counts)", K::Text},
    {"unused_4", "code (not used)", K::Text, false},
    {"product_pct", "product harvested (%)", K::Real},
    {"byproduct_pct", "by-product harvested (%)", K::Real},
};
// The stage is in columns 13 to 14, where the irrigation record has its operation digits, but the
// skeleton is empty here, so columns 10 to 12 stay blank. The list holds at most three records.
inline constexpr RecordDef kHarvest{
    RecordKind::List, "harvest", "harvest record",   util::Layout{"3X,I5,4X,I2,2(1X,A5),2(1X,F5.0)"},
    kHarvestFields,   "",        kMaxHarvestRecords, "harvest"};

// ---- G. soil profile and cultivar ------------------------------------------------
inline constexpr FieldDef kSoilIdFields[] = {
    {"id", "soil identifier (not used)", K::Text, false},
    {"source", "source (not used)", K::Text, false},
    {"texture", "texture code (not used)", K::Text, false},
    {"depth", "depth (cm, not used)", K::Real, false},
    {"description", "description (not used)", K::Text, false},
};
// None of its fields drives a process, but the line must still be present, because records are
// found by their order in the file.
inline constexpr RecordDef kSoilId{RecordKind::Fixed,     "soil",
                                   "soil identification", util::Layout{"1X,A10,2X,A11,1X,A5,1X,F5.0,1X,A50"},
                                   kSoilIdFields,         ""};
inline constexpr FieldDef kSoilSiteFields[] = {{"text", "site text (not used)", K::Text, false}};
// The text starts in column 44. "@SITE" stands in the 43 columns skipped before it.
inline constexpr RecordDef kSoilSite{RecordKind::Fixed,       "soil.site",     "soil site",
                                     util::Layout{"43X,A50"}, kSoilSiteFields, "@SITE"};
// The evaporation limit is in millimetres and the drainage rate is a fraction per day, while the
// conductivity of the layers further down is per hour.
inline constexpr FieldDef kSoilSurfaceFields[] = {
    {"albedo", "bare soil albedo (fraction)", K::Real},
    {"stage1_limit", "upper limit of first-stage evaporation (mm)", K::Real},
    {"drainage_rate", "drainage rate (fraction/day)", K::Real},
    {"curve_number", "runoff curve number", K::Real},
    {"mineralisation_factor", "mineralisation factor", K::Real},
    {"unused_6", "real (not used)", K::Real, false},
};
// "SURFACE" fills the seven skipped columns exactly and the albedo begins in column 8, so a longer
// label would run into the first value.
inline constexpr RecordDef kSoilSurface{
    RecordKind::Fixed,  "soil.surface",
    "soil surface",     util::Layout{"7X,F5.2,1X,F5.1,1X,F5.2,1X,F5.0,2(1X,F5.2)"},
    kSoilSurfaceFields, "SURFACE"};
// The three water contents are volume fractions in rising order, lower limit, drained upper limit
// and saturation, in the same unit as the initial soil water. Nitrogen and organic carbon are
// percentages.
inline constexpr FieldDef kSoilLayerFields[] = {
    {"bottom", "layer bottom (cm)", K::Real},
    {"lower_limit", "lower limit (cm3/cm3)", K::Real},
    {"upper_limit", "drained upper limit (cm3/cm3)", K::Real},
    {"saturation", "saturation (cm3/cm3)", K::Real},
    {"root_growth_factor", "root growth factor (0-1)", K::Real},
    {"sat_conductivity", "saturated conductivity (cm/h)", K::Real},
    {"bulk_density", "bulk density (g/cm3)", K::Real},
    {"organic_carbon", "organic carbon (%)", K::Real},
    {"unused_9", "value (not used)", K::Real, false},
    {"unused_10", "value (not used)", K::Real, false},
    {"unused_11", "value (not used)", K::Real, false},
    {"total_n_pct", "total nitrogen (%)", K::Real},
    {"ph", "pH", K::Real},
    {"unused_14", "value (not used)", K::Real, false},
    {"sorption", "sorption value", K::Real},
    {"adsorption_coef", "adsorption coefficient of nitrate and urea", K::Real},
};
// Sixteen of the 31 items have a field, and the 15 reals after the adsorption coefficient have
// none. The bottom is in columns 2 to 6 and the lower limit in 14 to 18. The list ends at
// kSoilSeparator.
inline constexpr RecordDef kSoilLayer{
    RecordKind::List, "soil.layer",
    "soil layer",     util::Layout{"1X,F5.0,6X,4(1X,F5.3),1X,F5.1,2(1X,F5.2),3(1X,F5.1),1X,F5.2,19(1X,F5.1)"},
    kSoilLayerFields, "",
    kMaxLayers};
// The bottom is read a second time and takes the place of the one in kSoilLayer, so a depth
// changed in the first table alone has no effect. Both have to be edited together.
inline constexpr FieldDef kSoilBottomFields[] = {
    {"bottom", "layer bottom again (cm, overwrites the one above)", K::Real},
    {"value_1", "value (not used)", K::Real, false},
    {"value_2", "value (not used)", K::Real, false},
    {"value_3", "value (not used)", K::Real, false},
    {"value_4", "value (not used)", K::Real, false},
    {"value_5", "value (not used)", K::Real, false},
};
// Describes 6 of the 19 reals. It has the same capacity as kSoilLayer, as its bottoms overwrite
// those of that table.
inline constexpr RecordDef kSoilBottom{RecordKind::List,    "soil.bottom",
                                       "second soil table", util::Layout{"1X,F5.0,18(1X,F5.0)"},
                                       kSoilBottomFields,   "",
                                       kMaxLayers};
// Code and name repeat what kCrop holds. The thermal times are in degree days, but the photoperiod
// sensitivity is in degree days per hour of day length.
inline constexpr FieldDef kCultivarFields[] = {
    {"code", "cultivar code", K::Text},
    {"name", "cultivar name", K::Text},
    {"ecotype", "ecotype code (not used)", K::Text, false},
    {"juvenile_tt", "juvenile phase (degC day)", K::Real},
    {"photoperiod_sensitivity", "photoperiod sensitivity (degC day/h)", K::Real},
    {"grain_fill_tt", "grain filling (degC day)", K::Real},
    {"critical_day_length", "critical day length (h)", K::Real},
    {"spikelet_coef", "spikelets per g of stem", K::Real},
    {"kernel_weight", "potential grain weight (g)", K::Real},
    {"tillering_coef", "tillering coefficient", K::Real},
    {"temp_tolerance", "temperature tolerance", K::Real},
};
// From column 31 on the numbers follow each other in six-column fields without separators, so wide
// values can touch and must be cut by column. The grain weight, in 61 to 66, has four decimals
// because it is a fraction of a gram: 0.0250 fills the field.
inline constexpr RecordDef kCultivar{
    RecordKind::Fixed,       "cultivar",
    "cultivar coefficients", util::Layout{"A6,1X,A16,1X,A6,5(F6.1),F6.4,2(F6.2)"},
    kCultivarFields,         ""};

// ---- headings: lines whose text is not read ----------------------------------------
inline constexpr util::Layout kHeadingLayout{"A20"};
// Headings differ just in name, key, words and usual text, so the macro fills in the rest: the
// shared layout, no fields and, by default, capacity 0 and no daysCode. The caller adds the
// semicolon. It is undefined again after the list so that the name does not leak into files that
// include this one.
#define PADDY_HEADING(name, key, words, text)                 \
  inline constexpr RecordDef name {                           \
    RecordKind::Heading, key, words, kHeadingLayout, {}, text \
  }
PADDY_HEADING(kLine2, "line_2", "second line", "");
PADDY_HEADING(kSimulationHeading, "simulation", "heading of the run control", "*SIMULATION CONTROL");
// At 21 characters this text is longer than the A20 of the heading layout, as are some below. The
// layout's width is thus no limit for the usual text.
PADDY_HEADING(kAutomaticHeading, "automatic", "heading of the automatic management", "!AUTOMATIC MANAGEMENT");
PADDY_HEADING(kExperimentHeading, "experiment", "heading of the experiment line", "*EXPERIMENT");
PADDY_HEADING(kTreatmentHeading, "treatment", "heading of the treatment line", "*TREATMENT");
// The key is "crop" although the text says "*CULTIVAR". The text of kCultivarHeading begins with
// the same word, so the two headings can't be told apart by their first nine characters.
PADDY_HEADING(kCropHeading, "crop", "heading of the crop line", "*CULTIVAR");
PADDY_HEADING(kFieldHeading, "field", "heading of the field lines", "*FIELD");
PADDY_HEADING(kInitialHeading, "initial", "heading of the initial conditions", "*INITIAL CONDITIONS");
PADDY_HEADING(kPlantingHeading, "planting", "heading of the planting record", "*PLANTING DETAILS");
PADDY_HEADING(kIrrigationHeading, "irrigation", "heading of the irrigation", "*IRRIGATION");
PADDY_HEADING(kFertilizerHeading, "fertilizer", "heading of the fertilizer records", "*FERTILIZERS");
PADDY_HEADING(kResidueHeading, "residue", "heading of the residue records",
              "*RESIDUES AND OTHER ORGANIC MATERIALS");
PADDY_HEADING(kChemicalHeading, "chemical", "heading of the chemical records", "*CHEMICALS");
PADDY_HEADING(kTillageHeading, "tillage", "heading of the tillage records", "*TILLAGE");
PADDY_HEADING(kEnvModHeading, "environment", "heading of the environment modifications",
              "*ENVIRONMENT MODIFICATIONS");
PADDY_HEADING(kHarvestHeading, "harvest", "heading of the harvest records", "*HARVEST DETAILS");
PADDY_HEADING(kSoilHeading, "soil", "heading of the soil profile", "*PROFILE");
// Its 0 and point fall in columns 4 and 5, inside columns 2 to 6 where a soil layer has its
// bottom. Cut with that layout, the line gives a bottom of 0, which no real layer has.
PADDY_HEADING(kSoilSeparator, "soil_separator", "line after the last soil layer", "   0.");
PADDY_HEADING(kCultivarHeading, "cultivar", "heading of the cultivar record", "*CULTIVAR COEFFICIENTS");
#undef PADDY_HEADING

// ---- the order of the file ---------------------------------------------------------
// Every record in the order of its lines: a list's records follow one another
// and the line after them ends the list. The cultivar heading and record
// follow only for a crop that has them.
inline constexpr const RecordDef* kOrder[] = {
    &kTitle,
    &kLine2,
    &kModel,
    &kDataFile,
    &kMeasuredFile,
    &kPestProgressFile,
    &kSpeciesFile,
    &kUnusedFile8,
    &kUnusedFile9,
    &kPestParamFile,
    &kUnusedFile11,
    &kWeatherFile,
    &kOutput,
    &kSimulationHeading,
    &kGeneral,
    &kProcesses,
    &kMethods,
    &kManagement,
    &kOutputSwitches,
    &kAutomaticHeading,
    &kPlantingWindow,
    &kAutoIrrigation,
    &kAutoFertilizer,
    &kAutoResidue,
    &kHarvestWindow,
    &kExperimentHeading,
    &kExperimentLine,
    &kTreatmentHeading,
    &kTreatment,
    &kCropHeading,
    &kCrop,
    &kFieldHeading,
    &kField,
    &kFieldPosition,
    &kInitialHeading,
    &kInitial,
    &kInitialLayer,
    &kPlantingHeading,
    &kPlanting,
    &kIrrigationHeading,
    &kIrrigationHeader,
    &kIrrigation,
    &kFertilizerHeading,
    &kFertilizer,
    &kResidueHeading,
    &kResidue,
    &kChemicalHeading,
    &kChemical,
    &kTillageHeading,
    &kTillage,
    &kEnvModHeading,
    &kEnvMod,
    &kHarvestHeading,
    &kHarvest,
    &kSoilHeading,
    &kSoilId,
    &kSoilSite,
    &kSoilSurface,
    &kSoilLayer,
    &kSoilSeparator,
    &kSoilBottom,
    &kCultivarHeading,
    &kCultivar,
};
// Taken from the array, so a record added to kOrder is counted without further change. At present
// it is 63.
inline constexpr int kRecords = static_cast<int>(std::size(kOrder));

// The place of `def` in the order (0-based); -1 for a record not in it.
constexpr int PlaceOf(const RecordDef& def) {
  // Compares addresses, not contents, so a copy of a record is not found. The records are inline
  // variables, with one address across the whole program, which makes the test hold in whichever
  // source file it runs. kModel, the third entry, gives 2.
  for (int i = 0; i < kRecords; ++i)
    if (kOrder[i] == &def) return i;
  // Callers must test for this before using the result as an index, as After does.
  return -1;
}

// The record after `def`: for a list, the line that ends it.
constexpr const RecordDef& After(const RecordDef& def) {
  // Looked up by address, so `def` has to be the record itself and not a copy.
  const int at = PlaceOf(def);
  // Both ends need the guard. A record not in the order gives -1, and without the first test the
  // next line would return kOrder[0], the title. The last record, kCultivar, has nothing after it.
  // In a constant expression the throw becomes a compile error.
  if (at < 0 || at + 1 >= kRecords) throw InternalError("experiment records: no record after this one");
  // For kSoilLayer this is kSoilSeparator. For kSoilBottom it is the cultivar heading, which a
  // file has only if its crop needs it.
  return *kOrder[at + 1];
}

// The line a record stands on, 1-based, when only single lines come before
// it (the file list, the run control, the identification); 0 for a record
// at or after the first list.
constexpr int LineOf(const RecordDef& def) {
  // Counting places is enough because, up to the first list, one record is one line.
  for (int i = 0; i < kRecords; ++i) {
    // The match is tested before the list check below, so the first list itself also gives 0.
    // kWeatherFile, at place 11, gives 12 and kInitial gives 36.
    if (kOrder[i] == &def) return kOrder[i]->kind == RecordKind::List ? 0 : i + 1;
    // A list takes as many lines as it has records, so no fixed number holds beyond it. The first
    // one is kInitialLayer, so kPlanting gives 0 although it is a single line.
    if (kOrder[i]->kind == RecordKind::List) return 0;
  }
  // Needed for an order without a list. As it stands, the loop returns at kInitialLayer at the
  // latest, so a record that is not in the order gives 0 there.
  return 0;
}

// ---- output file names ------------------------------------------------------------------
// Under the output stem "OVERVIEW" every output file takes its default name;
// under any other stem its name is the stem, ".", characters 10-11 of the
// experiment's own data file name (files.data) and the file's letter.
inline constexpr std::string_view kDefaultOutputStem = "OVERVIEW";
// The letter ends the name under a custom stem and is also the search key of DefaultOutputName, so
// it must be unique. It need not be an initial: pests have D, operations R and chemicals H,
// because P, O and C belong to other files.
struct OutputFileDef {
  std::string_view defaultName;
  char letter;
};
// In the order of the names the reader fills (OutputNames).
inline constexpr OutputFileDef kOutputFiles[] = {
    {"OVERVIEW.OUT", 'O'}, {"SUMMARY.OUT", 'S'},  {"GROWTH.OUT", 'G'},   {"CARBON.OUT", 'C'},
    {"WATER.OUT", 'W'},    {"NITROGEN.OUT", 'N'}, {"PHOSPHOR.OUT", 'P'}, {"PEST.OUT", 'D'},
    {"OPERAT.OUT", 'R'},   {"FLOOD.OUT", 'F'},    {"CHEMICAL.OUT", 'H'}, {"ENVIRON.OUT", 'E'},
};
// Twelve at present. The order of the entries counts as well as their number, since they
// correspond by position to the names the reader fills, so a new file needs its place in both.
inline constexpr int kOutputFileCount = static_cast<int>(std::size(kOutputFiles));

// The default name of the output file of `letter`.
constexpr std::string_view DefaultOutputName(char letter) {
  // Returns the first match, and the letters are upper case: 'W' gives WATER.OUT, while 'w'
  // matches nothing.
  for (const OutputFileDef& f : kOutputFiles)
    if (f.letter == letter) return f.defaultName;
  // An unknown letter is a mistake in the program and not in the input, hence an internal error
  // instead of an empty name. In a constant expression it stops the compilation.
  throw InternalError("experiment records: no output file of that letter");
}

}  // namespace records

// A data item of a layout: its first column (1-based) and its width.
struct FieldColumns {
  // Columns count from 1, so the default 0 is not a real column. For "15X,A8" the first item has
  // 16 here.
  int first = 0;
  // Test this before using the other members, since 0 marks an item that the layout does not have.
  int width = 0;
  // The default is a mere placeholder: together with width 0 it does not mean that an integer item
  // was found.
  util::Layout::Op op = util::Layout::Op::Int;
  int decimals = 0;
};

// Columns of the k-th data item (1-based) of `layout`; width 0 when there is none.
FieldColumns ColumnsOf(const util::Layout& layout, int k);

}  // namespace paddy::input
