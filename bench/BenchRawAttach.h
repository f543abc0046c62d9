#pragma once

// An attachment on the client API alone, as the benchmarks' references use it: SYSDBA, the
// connection's character set WIN1251, as the program connects.

#include "FreshDatabase.h"

#include <firebird/Interface.h>

#include <ibase.h>

namespace benchraw {

inline Firebird::IAttachment *attach(Firebird::IMaster *master, Firebird::ThrowStatusWrapper &st,
                                     const QString &connectionString)
{
    Firebird::IProvider *prov = master->getDispatcher();
    Firebird::IXpbBuilder *dpb = master->getUtilInterface()->getXpbBuilder(&st, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&st, isc_dpb_password, testdb::sysdbaPassword().toUtf8().constData());
    dpb->insertString(&st, isc_dpb_lc_ctype, "WIN1251");
    Firebird::IAttachment *att = prov->attachDatabase(&st, connectionString.toUtf8().constData(),
                                                      dpb->getBufferLength(&st), dpb->getBuffer(&st));
    dpb->dispose();
    prov->release();
    return att;
}

} // namespace benchraw
