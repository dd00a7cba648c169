#!/bin/sh
# Writes the weather files RESB0501.WTH ... RESB0901.WTH of the Biggs station
# from its daily records (data/weather-daily.csv) into DIR (default: this
# folder). The records hold no rain, so 0 mm is written (--no-rain). In
# February and March 2006 seven days show more radiation than a clear sky
# gives there (0.80 to 0.92 of the extraterrestrial radiation, against about
# 0.75), likely a fault of the sensor; 18 March, at 0.92, is above the default
# limit of 0.90. Those days lie two months before the plantings, so the limit
# is raised to 0.95 rather than the days changed. CO2 is 384 ppm, the mean
# of 2005-2009 at Mauna Loa.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
if [ -d "$here/../../python/paddy" ]; then
  weather() { PYTHONPATH="$here/../../python" /usr/bin/python3 -m paddy.weather "$@"; }
else
  weather() { paddy-weather "$@"; }
fi
cd "$here"
weather data/weather-daily.csv --station RESB --latitude 39.4648 --longitude -121.7342 --elevation 28 \
  --no-rain --clear-sky-factor 0.95 --co2 384 --title "Rice Experiment Station, Biggs, California" --out "$out"
