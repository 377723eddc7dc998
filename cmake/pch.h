// Heavy headers shared by nearly every translation unit.
#include <QtCore/QtCore>
#include <QtNetwork/QtNetwork>
#include <QtWidgets/QtWidgets>
#include <nlohmann/json.hpp>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <functional>
