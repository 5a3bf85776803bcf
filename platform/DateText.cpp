/*
 * Formats a day count as a date through QDate; floor takes -1.25 to day -2, 28 December 1899.
 */
#include "platform/DateText.h"

#include <QDate>
#include <QLocale>

#include <cmath>

std::string ShortDateText(double dateTime) {
    if (!std::isfinite(dateTime)) return std::string();
    const QDate date = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(dateTime)));
    return QLocale::system().toString(date, QLocale::ShortFormat).toStdString();
}
