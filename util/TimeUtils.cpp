/*
 * Formats elapsed seconds as text and turns civil dates and clock times into a floating day count
 * from 1899-12-30. SystemTimeToDayCount breaks a time into local calendar fields and passes them
 * to CivilToDayCount. CivilToDayCount counts days from 1970 with DaysFromCivil and shifts them by
 * DayCountEpoch.
 */
#include "util/TimeUtils.h"

#include "util/TextUtils.h"

#include <cmath>
#include <cstdint>
#include <ctime>

std::string FormatElapsedTime(double Seconds) {
    // Beyond this the hour count would not fit the padded 32-bit field.
    constexpr double MaxSeconds = 2147483647.0 * 3600.0;
    // Negative, zero and NaN all fail Seconds > 0, because every comparison with NaN is false.
    if (!(Seconds > 0)) Seconds = 0;  // also NaN
    if (Seconds > MaxSeconds) Seconds = MaxSeconds;
    const double Hours = std::trunc(Seconds / 60 / 60);
    // Worked example, 3725.5 s: Hours 1, Minutes trunc(62.09) - 60 = 2, WholeSeconds trunc(3725.5
    // - 3720) = 5, Hundredths 50.
    const double Minutes = std::trunc(Seconds / 60) - 60 * Hours;
    const double WholeSeconds = std::trunc(Seconds - (60 * Hours + Minutes) * 60);
    const double Hundredths = std::trunc((Seconds - std::trunc(Seconds)) * 100);
    std::string Text = IntToPadded(std::int32_t(Minutes), '0', 2) + ":" +
                       IntToPadded(std::int32_t(WholeSeconds), '0', 2) + ":" +
                       IntToPadded(std::int32_t(Hundredths), '0', 3);
    if (Hours > 0) Text = IntToPadded(std::int32_t(Hours), '0', 2) + "h " + Text;
    return Text;
}

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t Year, unsigned Month, unsigned Day) {
    // Counts years from March, so January and February belong to the previous year and a leap day
    // falls last.
    Year -= Month <= 2;
    // Subtracting 399 makes the division round toward minus infinity for negative years.
    const std::int64_t Era = (Year >= 0 ? Year : Year - 399) / 400;
    const unsigned YearOfEra = unsigned(Year - Era * 400);
    const unsigned DayOfYear = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
    const unsigned DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    return Era * 146097 + std::int64_t(DayOfEra) - 719468;
}

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t DayCountEpoch = -25569;

bool LocalBrokenDownTime(std::time_t Time, std::tm& Result) {
#ifdef _WIN32
    return localtime_s(&Result, &Time) == 0;
#else
    return localtime_r(&Time, &Result) != nullptr;
#endif
}

}  // namespace

double CivilToDayCount(int Year, int Month, int Day, int Hour, int Minute, double Second) {
    // Subtracting the negative epoch adds 25569 days, so 1970-01-01 00:00 gives 25569.0.
    const std::int64_t Days = DaysFromCivil(Year, unsigned(Month), unsigned(Day)) - DayCountEpoch;
    return double(Days) + (Hour * 3600.0 + Minute * 60.0 + Second) / 86400.0;
}

double SystemTimeToDayCount(std::chrono::system_clock::time_point Time) {
    using namespace std::chrono;
    // floor rather than truncation keeps the fraction in [0, 1) for times before 1970 too.
    const auto WholeSeconds = floor<seconds>(Time);
    const double Fraction = duration<double>(Time - WholeSeconds).count();
    std::tm Local{};
    // When local conversion fails, the result is 0.
    if (!LocalBrokenDownTime(system_clock::to_time_t(WholeSeconds), Local)) return 0;
    return CivilToDayCount(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour, Local.tm_min,
                           Local.tm_sec + Fraction);
}
