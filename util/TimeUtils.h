#pragma once
// Time texts and the day-count date values used by the file helpers.
#include <chrono>
#include <string>

// Elapsed time as "MM:SS:HHH", preceded by "HHh " from one hour on: 5.25 s gives
// "00:05:025", 3725.5 s gives "01h 02:05:050". The last field holds hundredths padded
// to three digits, as the progress log has always written it.
std::string FormatElapsedTime(double Seconds);

// Local date and time as a day count since 1899-12-30 00:00, the fraction being the
// time of day.
double SystemTimeToDayCount(std::chrono::system_clock::time_point Time);
// Day count of a civil date and time (no time zone applied).
double CivilToDayCount(int Year, int Month, int Day, int Hour, int Minute, double Second);
