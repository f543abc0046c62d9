#include "TDbQuery.h"
namespace dbdetail { struct PreparedStatement {}; }
TDbQuery::TDbQuery(QObject *parent) : QObject(parent) {}
TDbQuery::~TDbQuery() = default;
QVariant TDbQuery::fieldValue(int) const { return {}; }
void TDbQuery::setFieldValue(int, const QVariant &) {}
