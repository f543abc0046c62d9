/*
 * Keeps the message as a QString and, for what(), as UTF-8 text.
 */
#include "EReportError.h"

EReportError::EReportError(const QString &message) : std::runtime_error(message.toStdString()), message_(message) {}
