#include "TDbDataSet.h"
namespace dbdetail { struct DataSetImpl {}; }
TDbDataSet::TDbDataSet(QObject *parent) : QObject(parent) {}
TDbDataSet::~TDbDataSet() = default;
