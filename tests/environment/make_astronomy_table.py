#!/usr/bin/python3
"""Writes astronomy_table.inc: sun and moon positions from PyEphem (Debian's python3-ephem) for the
environment tests to compare against. Only this script needs PyEphem; the table is committed.

Geometric positions (no refraction), topocentric, seen from sea level. Azimuth from north through
east, degrees; moon phase as the illuminated fraction."""
import math
import os

import ephem

# year, month, day, hour, minute, zone (hours east of UT), latitude, longitude (east positive)
CASES = [
    (2000, 1, 1, 12, 0, 0, 51.48, 0.0),        # Greenwich, the epoch's noon
    (1950, 3, 21, 9, 30, 9, 35.68, 139.77),    # Tokyo, an equinox morning
    (1963, 7, 4, 16, 45, 9, 43.06, 141.35),    # Sapporo, summer afternoon
    (1978, 11, 30, 7, 10, -5, 40.71, -74.0),   # New York, winter morning
    (1989, 6, 21, 23, 0, 2, 78.22, 15.65),     # Longyearbyen: the midnight sun
    (1994, 12, 22, 14, 0, 12, -41.29, 174.78), # Wellington, southern summer
    (2005, 9, 1, 6, 20, 10, -33.87, 151.21),   # Sydney, spring morning
    (2012, 2, 29, 17, 55, -3, -22.91, -43.17), # Rio, a leap day near sunset
    (2020, 5, 15, 11, 0, 0, 0.0, 9.45),        # Libreville, the equator
    (2024, 4, 8, 19, 30, 1, 64.15, -21.94),    # Reykjavik, spring evening
    (2031, 8, 10, 3, 15, 9, 26.21, 127.68),    # Naha, before dawn
    (2038, 1, 19, 8, 0, 5, 28.61, 77.21),      # Delhi (half-hour zone rounded), winter morning
    (2050, 10, 31, 22, 40, -8, 34.05, -118.24),# Los Angeles, night
    (1957, 10, 4, 20, 0, 3, 55.75, 37.62),     # Moscow, an autumn night
    (2044, 3, 3, 15, 0, -3, -77.85, 166.67),   # McMurdo, the polar autumn
]


def position(body, case):
    year, month, day, hour, minute, zone, lat, lon = case
    observer = ephem.Observer()
    observer.lat = str(lat)
    observer.lon = str(lon)
    observer.elevation = 0
    observer.pressure = 0  # no refraction
    utc = ephem.Date((year, month, day, hour, minute, 0)) - zone * ephem.hour
    observer.date = utc
    body.compute(observer)
    return math.degrees(body.az), math.degrees(body.alt)


def main():
    rows = []
    for case in CASES:
        sun_az, sun_alt = position(ephem.Sun(), case)
        moon = ephem.Moon()
        moon_az, moon_alt = position(moon, case)
        phase = moon.moon_phase
        rows.append(
            "{%d, %d, %d, %d, %d, %d, %.4f, %.4f, %.4f, %.4f, %.4f, %.4f, %.4f},"
            % (case + (sun_az, sun_alt, moon_az, moon_alt, phase)))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "astronomy_table.inc")
    with open(out, "w") as f:
        f.write("// Made by make_astronomy_table.py from PyEphem " + ephem.__version__ + "; do not edit.\n")
        f.write("// year, month, day, hour, minute, zone, latitude, longitude,\n")
        f.write("// sun azimuth, sun altitude, moon azimuth, moon altitude, moon phase\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
