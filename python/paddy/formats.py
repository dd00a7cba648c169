"""The record layouts of every output file Paddy writes.

Each daily file is recognised by the column codes of its "@" header line; its
values stand where the record layout puts them, in the full layout (wide
switch "Y", header lines longer than 80 characters) or the short one (header
lines cut to 80). The layout texts are those of the program's record writers,
character for character; a test holds them equal to the program's sources.
"""

from __future__ import annotations

from dataclasses import dataclass
from functools import cache

from . import layout


@dataclass(frozen=True)
class DailyFile:
    kind: str  # the default file name without ".OUT"
    header: str  # the "@" line at full width, without its trailing blanks
    full: str  # record layout at full width
    short: str  # record layout at 80 columns
    short_values: int  # values of the short record
    # Names of the columns the "@" line does not list, after its own codes.
    extra_codes: tuple[str, ...] = ()

    @property
    def marker(self) -> str:
        """The third code of the "@" line, after DATE and CDAY."""
        return self.header.split()[2]

    def codes(self) -> list[str]:
        return [c.lstrip("@") for c in self.header.split()] + list(self.extra_codes)

    def fields(self, wide: bool) -> list[layout.Field]:
        """The fields the record fills: a layout may hold more fields than
        values, and the record stops after its last value."""
        if wide:
            return layout.fields(self.full)[: len(self.codes())]
        return layout.fields(self.short)[: self.short_values]

    @cache
    def record(self, wide: bool) -> layout.Record:
        """The record as the program writes it at that width, its fields
        named by their codes."""
        if wide:
            return layout.record(self.full, len(self.codes()), self.codes())
        return layout.record(self.short, self.short_values, self.codes())


# The "@" lines of the daily files at full width. With the wide switch off
# they are cut to 80 characters, which can cut a code in two and leaves
# some columns of the short record unnamed (PEST.OUT): the names then come
# from the full line, of which the file's must be the start.
GROWTH_HEADER = (
    "@DATE   CDAY  L#SD  GSTD  LAID  LWAD  SWAD  GWAD RWAD  CWAD  G#AD  GWGD  HIAD  EWAD  T#AD  WSPD  WSGD  NSTD  "
    "LN%D SH%D  SLAD  CHTD  CWID  EWSD  RDPD  RL1D  RL2D  RL3D  RL4D  RL5D RL6D  RL7D  RL8D  RL9D  RL10"
)
WATER_HEADER = (
    "@DATE   CDAY  EPAA  ETAA  EOAA  SWXD  ROFC  DRNC PREC  IRRC  SRAA  TMXA  TMNA  DAYD  ESAA  EPAC  ESAC  ETAC  "
    "IR#C SW1D  SW2D  SW3D  SW4D  SW5D  SW6D  SW7D  SW8D  SW9D  SW10  TS1D TS2D  TS3D  TS4D  TS5D  TS6D  TS7D  "
    "TS8D  TS9D  TS10"
)
NITROGEN_HEADER = (
    "@DATE   CDAY  CNAD  GNAD  VNAD  GN%D  VN%D  NAPC NFXC  NUPC  NLCC  NIAD  NOAD  LNAD  SNAD  LN%D  SN%D  SHND  "
    "RN%D NFXD  NITD  NHTD  NI1D  NI2D  NI3D  NI4D  NI5D  NI6D  NI7D  NI8D NI9D  NI10  NH1D  NH2D  NH3D  NH4D  "
    "NH5D  NH6D  NH7D  NH8D  NH9D NH10"
)
FLOOD_HEADER = (
    "@DATE   CDAY  FLNI  FALI  FLTI  FALG  FLPH  FLUR FL4N  FL4C  FL3C  FL3N  FUHY  AMLS  OXRN  FDEN  FLEF  FLBD  FLDP"
)
PHOSPHORUS_HEADER = (
    "@DATE   CDAY  CPAD  GPAD  VPAD  GP%D  VP%D  PIAD  POAD  PAPC  PFIS  PUPC  PLAB  PIAC  PIST  POAC  POST  PHAR  "
    "PDEA  PRCY  PSCY"
)
PEST_HEADER = (
    "@DATE   CDAY  DLA   DLA%  DLAI  DLFM  DSTM  DSDM DSD#  DSHM  DSH#  DRTM  DRLV  DRLF  DASM  DPO%  CLAI  CLFM  "
    "CSTM CSDM  CSD#  CSHM  CSH#  CRTM  CRLV  CRLF  CASM  CPO%"
)
CARBON_HEADER = (
    "@DATE   CDAY  SOCD  TWAD  LI%D  PHAD  CMAD  CGRD GRAD  MRAD  CHAD  CL%D  CS%D  OMAC  PHAN  LI%N  SLLN  SLHN  "
    "N%LN N%HN  LMLN  LMHN  TFOM  HUM1  HUM2  HUM3  HUM4  HUM5  TFON  NHU1 NHU2  NHU3  NHU4  NHU5  SNDD  SCDD"
)

GROWTH_LAYOUT = (
    "2(1X,I5),1X,F5.1,1X,I5,1X,F5.2,6(1X,I5),1X,F5.1,1X,F5.3,2(1X,I5),3(1X,F5.3),2(1X,F5.2),1X,F5.1,"
    "2(1X,F5.2),1X,F5.3,11(1X,F5.2)"
)
WATER_FULL_LAYOUT = (
    "1X,I5,1X,I5,3(1X,F5.2),2(1X,F5.1),3(1X,I5),3(1X,F5.1),2(1X,F5.2),3(1X,F5.1),1X,I5,10(1X,F5.3),"
    "10(1X,F5.1)"
)
# The short record prints the cumulative drainage unrounded.
WATER_SHORT_LAYOUT = "1X,I5,1X,I5,3(1X,F5.2),3(1X,F5.1),2(1X,I5),3(1X,F5.1)"
NITROGEN_LAYOUT = (
    "2(1X,I5),3(1X,F5.1),2(1X,F5.2),1X,I5,4(1X,F5.1),1X,I5,2(1X,F5.1),4(1X,F5.2),4(1X,F5.1),19(1X,F5.2)"
)
FLOOD_LAYOUT = (
    "2(1X,I5),4(1X,F5.2),1X,F5.2,2(1X,F5.1),3(1X,F5.2),1X,F5.3,1X,F5.2,2(1X,F5.3),2(1X,F5.2),1X,F5.1"
)
PHOSPHORUS_LAYOUT = (
    "2(1X,I5),1X,F5.1,2(1X,F5.0),2(1X,F5.0),4(1X,F5.0),1X,F5.1,9(1X,F5.0),'|',F5.0,4(1X,F5.0),'|',F5.3,"
    "4(1X,F5.3)"
)
PEST_LAYOUT = "1X,I5,1X,I5,1X,F5.0,1X,F5.1,12(1X,F5.2),12(1X,F5.1)"
CARBON_FULL_LAYOUT = "4(1X,I5),7(1X,F5.2),2(1X,F5.1),1X,I5,2(1X,F5.2),6(1X,F5.2),14(1X,I5)"
# CL%D and CS%D are F5.2 in the short record.
CARBON_SHORT_LAYOUT = "4(1X,I5),7(1X,F5.2),2(1X,F5.2)"

DAILY = {
    f.marker: f
    for f in (
        DailyFile("GROWTH", GROWTH_HEADER, GROWTH_LAYOUT, GROWTH_LAYOUT, 13),
        DailyFile("WATER", WATER_HEADER, WATER_FULL_LAYOUT, WATER_SHORT_LAYOUT, 13),
        DailyFile("NITROGEN", NITROGEN_HEADER, NITROGEN_LAYOUT, NITROGEN_LAYOUT, 13),
        DailyFile("FLOOD", FLOOD_HEADER, FLOOD_LAYOUT, FLOOD_LAYOUT, 19),
        # Labile P (mg/kg) and the day's P uptake (kg/ha) of layers 1 to 5
        # are named only by the comment lines of the header ("LAYR1" ...).
        DailyFile(
            "PHOSPHOR",
            PHOSPHORUS_HEADER,
            PHOSPHORUS_LAYOUT,
            PHOSPHORUS_LAYOUT,
            13,
            tuple(f"PLAB{i}" for i in range(1, 6)) + tuple(f"PUPT{i}" for i in range(1, 6)),
        ),
        DailyFile("PEST", PEST_HEADER, PEST_LAYOUT, PEST_LAYOUT, 16),
        DailyFile("CARBON", CARBON_HEADER, CARBON_FULL_LAYOUT, CARBON_SHORT_LAYOUT, 13),
    )
}

# SUMMARY.OUT: one record per run under the "@RP TN ROC ..." code line. ROC
# stands for three one-digit fields, read together as one text.
SUMMARY_LAYOUT = "I3,I3,1X,3(I1),1X,A2,1X,A19,1X,A8,5(1X,I5),7(1X,I5),1X,F5.1,22(1X,I5)"
SUMMARY_GROUPS = {"ROC": 3}
# The code line, written only when the file is started: a file begun by an
# appending run (summary switch "A") holds records alone.
SUMMARY_CODES_LAYOUT = (
    "'@RP TN ROC CR TNAM',16X,'FNAM      SDAT','  PDAT  ADAT  MDAT  HDAT  DWAP  CWAM  HWAM  HWAH  BWAH',"
    "'  HWUM  H#AM  H#UM  IR#M  IRCM  PRCM  ETCM  ROCM  DRCM','  SWXM  NI#M  NICM  NFXM  NUCM  NLCM  NIAM  "
    "CNAM  GNAM','  RECM  ONAM  OCAM  PO#M  POCM  CPAM  SPAM'"
)
SUMMARY_CODE_LINE = layout.record(SUMMARY_CODES_LAYOUT).template
SUMMARY_CODES = tuple(SUMMARY_CODE_LINE[1:].split())
SUMMARY_DATES = ("SDAT", "PDAT", "ADAT", "MDAT", "HDAT")

# WBAL.OUT, one block per run: the soil water lines carry a date, the other
# lines a label and a value (mm). The block is these layouts in this order.
WBAL_TITLE_LAYOUT = "/,5X,'WATER BALANCE PARAMETERS',/,5X,'========================',T42,'--mm--',/"
WBAL_SOIL_WATER_LAYOUT = "5X,'Soil H20 (',A5,') on day ',I6,T38,F10.4"
WBAL_SOIL_WATER = ("start", "final")
WBAL_TERM_LAYOUT = "5X,A,T38,F10.4"
WBAL_TERMS = (
    "Irrigation",
    "Effective Irrigation",
    "Irrigation Lost",
    "Precipitation",
    "Drainage",
    "Percolation",
    "Final flood depth",
    "Runoff",
    "Soil Evaporation",
    "Flood Water Evaporation",
    "Transpiration",
    "Evapotranspiration",
    "Potential ET",
)
WBAL_BALANCE_LAYOUT = "/,/,5X,'Final Balance ',T36,F12.4,/"

# NBAL.OUT, one block per run (kg N/ha), in this order: the dates, the rows
# of initial and final N, two more after a gap, the N of the plant parts and
# the totals.
NBAL_DATES_LAYOUT = "/,28X,'Initial, DOY',I6,3X,'Final, DOY',I6,/,28X,'--------------kg N/ha--------------'"
NBAL_ROW_LAYOUT = "5X,A,T30,F10.2,10X,F10.2"
NBAL_ROWS = (
    "Soil Organic N",
    "Initial Residue N",
    "Soil NO3",
    "Soil NH4",
    "Soil UREA",
    "Algal N",
    "Leached NO3",
    "N Denitrified",
    "Ammonia loss",
    "Runoff N",
    "Flood N",
    "Seedling N Gain",
    "Fertilizer N",
    "Organic Added N",
    "N Uptake From Soil",
    "Total N",
)
NBAL_ROW_AFTER_GAP_LAYOUT = "/,5X,A,T30,F10.2,10X,F10.2"
NBAL_ROWS_AFTER_GAP = ("Seed N At Planting", "N2 Fixed")  # the first after the gap
NBAL_PLANT_HEADER_LAYOUT = (
    "/,5X,'Plant Component',T29,'At Harvest',7X,'Senesced',7X,'Total',/,28X,'---------------kg N/ha---------------'"
)
NBAL_PLANT_LAYOUT = "5X,A,T26,F10.2,T42,F10.2,T56,F10.2"
NBAL_PLANT_ROWS = ("Leaf N", "Stem N", "Shell N", "Seed N", "Root N", "Nodule N", "Total N")
NBAL_TOTAL_LAYOUT = "5X,A,T56,F10.2"
NBAL_TOTAL_ROWS = ("N leakage", "TOTAL N")
NBAL_UPTAKE_LAYOUT = "/,5X,'N Uptake From Soil + Seed N At Planting + ','N2 Fixed',T56,F10.2"
