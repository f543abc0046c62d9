#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// An amount as the platform's currency type holds it: a 64-bit count of ten-thousandths,
// so sums of prices add up without the drift of floating point.
class TCurrency {
public:
    constexpr TCurrency() = default;
    static constexpr TCurrency FromUnits(qint64 units) { return TCurrency(units); }
    // Rounded to four decimal places.
    static TCurrency FromDouble(double value);
    // The text of an amount under the current locale (leading and trailing blanks allowed,
    // no group separators); std::nullopt when the text is no amount.
    static std::optional<TCurrency> FromText(const QString &text);
    // A plain decimal text as the data layer writes numbers ("-1234567.89": digits, an
    // optional sign and full stop), taken digit by digit and rounded half away from zero to
    // four decimals, so no amount passes through floating point; std::nullopt for any other
    // text or an amount out of range.
    static std::optional<TCurrency> FromDecimalText(const QString &text);

    constexpr qint64 Units() const { return units_; }
    double ToDouble() const { return double(units_) / 10000.0; }

    constexpr TCurrency &operator+=(TCurrency other)
    {
        units_ += other.units_;
        return *this;
    }
    friend constexpr bool operator==(TCurrency a, TCurrency b) { return a.units_ == b.units_; }

private:
    constexpr explicit TCurrency(qint64 units) : units_(units) {}
    qint64 units_ = 0;
};
