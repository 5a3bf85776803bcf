#pragma once

// Table-based trigonometry. The tables are built once, on first use or by
// FastTrigStartUp, and are read-only afterwards, so any thread may call these.
void FastTrigStartUp();
double FastArcCos(double x);
double FastCosDeg(double angle);
double FastSinDeg(double angle);
