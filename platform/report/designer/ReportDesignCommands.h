#pragma once

#include "ReportTemplate.h"

#include <QList>
#include <QUndoCommand>

#include <compare>
#include <functional>

// What the designer does to a template, apart from its windows: the selection, moving,
// aligning and sizing several objects at once, the clipboard's form of objects, and the
// undo command every edit becomes.

// An object of the template: its band's index and its index in the band.
struct TObjectRef {
    int band = -1;
    int object = -1;

    auto operator<=>(const TObjectRef &) const = default;
};

// Selected objects; the first is the one the others are aligned and sized to.
using TSelection = QList<TObjectRef>;

bool validRef(const TReportTemplate &templ, const TObjectRef &ref);
TReportObject &objectAt(TReportTemplate &templ, const TObjectRef &ref);

// A rectangle pushed back inside a band of the template, as far as it fits.
QRectF keptInBand(const TReportTemplate &templ, int band, QRectF r);

// A value put on the grid (a step of 0 or less leaves it as it is).
double snapTo(double value, double grid);

// Moves the objects by delta (mm), each in its own band; the move is shortened so that
// none leaves its band. Returns the move made.
QPointF moveObjects(TReportTemplate &templ, const TSelection &selection, QPointF delta);

// Moves the objects into another band: the first with its corner at `at` (mm from the band's
// corner), the others at their distance to it, each kept inside the band. Returns the
// objects in their new places, the first first.
TSelection moveObjectsToBand(TReportTemplate &templ, const TSelection &selection, int band, QPointF at);

enum class TAlign { Left, Right, Top, Bottom, HCenter, VCenter };
// Aligns the objects to the first one (edges or centres).
void alignObjects(TReportTemplate &templ, const TSelection &selection, TAlign align);

enum class TSameSize { Width, Height, Both };
// Gives the objects the first one's width, height or both (never past their band's edge).
void sameSize(TReportTemplate &templ, const TSelection &selection, TSameSize what);

// Removes the objects.
void removeObjects(TReportTemplate &templ, const TSelection &selection);

// The objects as the clipboard carries them (their own XML), and back: pasted into a band
// at the places they were copied from (shifted by `offset` mm), kept inside the band.
// Returns the pasted objects, or nothing when the data holds none.
inline const char *kObjectsMimeType = "application/x-solvarn-report-objects";
QByteArray copyObjects(const TReportTemplate &templ, const TSelection &selection);
TSelection pasteObjects(TReportTemplate &templ, int band, const QByteArray &data, QPointF offset = {});

// Every edit of the designer: the template before and after it, and the selection with
// each. Undo and redo hand the template and the selection to `apply`. Edits of the same
// kind (mergeId) on the same objects in a row make one step (typing, nudging).
class TTemplateEdit : public QUndoCommand {
public:
    using TApply = std::function<void(const TReportTemplate &, const TSelection &)>;
    TTemplateEdit(const QString &text, TReportTemplate before, TSelection selectionBefore, TReportTemplate after,
                  TSelection selectionAfter, TApply apply, int mergeId = -1);

    void undo() override;
    void redo() override;
    int id() const override { return mergeId_; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    TReportTemplate before_;
    TSelection selectionBefore_;
    TReportTemplate after_;
    TSelection selectionAfter_;
    TApply apply_;
    int mergeId_;
    bool done_ = true; // the edit is made already when the command is pushed
};

// The data band a band belongs to: a data band itself; a header's or footer's named parent (a
// group footer's through its group header; without a parent, a header's next data band below
// it, a footer's nearest above); a child's parent's. -1: none.
int dataBandOf(const TReportTemplate &templ, int band);
// Where the bands printed with each row of the data band `data` end: after the band, its
// children and everything of its details (their headers, footers and groups, on every
// level), and, for a group footer of `data` being placed (`groupHeader` its header's index),
// the footers of the groups inside that one. The index after the last of them.
int rowBandsEnd(const TReportTemplate &templ, int data, int groupHeader = -1);

// The caption strip the designer shows on a band: its kind and what it prints (dataset,
// group condition).
QString bandCaption(const TReportBand &band);
// The band kinds in the order the designer offers them.
QList<TBandKind> designerBandKinds();
QString objectKindCaption(TObjectKind kind);
QList<TObjectKind> designerObjectKinds();
// Names not yet taken in the template ("Текст3", "Данные2"): objects and bands are known
// by them in messages and in the bands that name their master.
QString newObjectName(const TReportTemplate &templ, TObjectKind kind);
QString newBandName(const TReportTemplate &templ, TBandKind kind);
QString newSubPageName(const TReportTemplate &templ);
