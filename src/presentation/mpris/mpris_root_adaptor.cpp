/*
 * Hands the parent on, through which QtDBus finds the adaptor.
 */
#include "presentation/mpris/mpris_root_adaptor.h"

namespace korvane {

MprisRootAdaptor::MprisRootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}

} // namespace korvane
