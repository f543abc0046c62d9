#include "TDbTransaction.h"
namespace dbdetail { struct TransactionHandle {}; }
TDbTransaction::TDbTransaction(QObject *parent) : QObject(parent) {}
TDbTransaction::~TDbTransaction() = default;
