#pragma once

#include <QString>
#include <QStringList>
#include <deque>

// A named piece of WHERE clause a dataset can switch on and off.
struct TDbCondition {
    QString Name;
    QString Text; // SQL boolean expression; may hold parameters (`:name`)
    bool Enabled = false;
};

// The named conditions of one dataset, in the order they were added.
// A reference from AddCondition/FindCondition stays valid until that condition is removed.
// Names compare case-insensitively.
class TDbConditions {
public:
    // Adds (or replaces the text and state of) the condition `name`.
    TDbCondition &AddCondition(const QString &name, const QString &text, bool enabled);
    // nullptr when there is none of that name.
    TDbCondition *FindCondition(const QString &name);
    const TDbCondition *FindCondition(const QString &name) const;
    // Removes the condition; nothing when absent.
    void Remove(const QString &name);
    void Clear() { items_.clear(); }
    int Count() const { return int(items_.size()); }
    TDbCondition &operator[](int index) { return items_[index]; }
    const TDbCondition &operator[](int index) const { return items_[index]; }
    // The enabled texts, in order.
    QStringList EnabledTexts() const;

private:
    std::deque<TDbCondition> items_; // references stay valid while others are added
};
