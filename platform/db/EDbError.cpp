/*
 * Builds database errors that carry the formatted message as UTF-8 in what(), next to the SQL and
 * Firebird codes. An error counts as a lost attachment when its Firebird code is one of a fixed
 * set.
 */
#include "EDbError.h"

EDbError::EDbError(const QString &message, int sqlCode, long gdsCode)
    : std::runtime_error(message.toUtf8().toStdString()), sqlCode_(sqlCode), gdsCode_(gdsCode)
{
}

bool EDbError::IsConnectionLost() const
{
    switch (gdsCode_) {
    case 335544324L: // isc_bad_db_handle
    case 335544528L: // isc_shutdown
    case 335544648L: // isc_conn_lost
    case 335544721L: // isc_network_error
    case 335544726L: // isc_net_read_err
    case 335544727L: // isc_net_write_err
    case 335544741L: // isc_lost_db_connection
    case 335544856L: // isc_att_shutdown
        return true;
    default:
        return false;
    }
}
