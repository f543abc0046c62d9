#include "TDbDatabase.h"
namespace dbdetail { struct Attachment {}; }
TDbDatabase::TDbDatabase(QObject *parent) : QObject(parent) {}
TDbDatabase::~TDbDatabase() = default;
