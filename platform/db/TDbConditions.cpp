/*
 * Keeps a dataset's named WHERE conditions in a deque. AddCondition, FindCondition and Remove each
 * use the same linear, case-insensitive name search, and EnabledTexts returns the enabled texts in
 * the order they were added.
 */
#include "TDbConditions.h"

TDbCondition &TDbConditions::AddCondition(const QString &name, const QString &text, bool enabled)
{
    // A name already present keeps its place in the order and only gets the new text and state, so
    // no duplicate is ever stored.
    if (TDbCondition *c = FindCondition(name)) {
        c->Text = text;
        c->Enabled = enabled;
        return *c;
    }
    items_.push_back(TDbCondition{name, text, enabled});
    return items_.back();
}

TDbCondition *TDbConditions::FindCondition(const QString &name)
{
    for (TDbCondition &c : items_)
        if (c.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const TDbCondition *TDbConditions::FindCondition(const QString &name) const
{
    return const_cast<TDbConditions *>(this)->FindCondition(name);
}

void TDbConditions::Remove(const QString &name)
{
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (it->Name.compare(name, Qt::CaseInsensitive) == 0) {
            items_.erase(it);
            return;
        }
}

QStringList TDbConditions::EnabledTexts() const
{
    QStringList out;
    for (const TDbCondition &c : items_)
        if (c.Enabled)
            out << c.Text;
    return out;
}
