#include "Classes/shell/CGlobalUnits.h"

#include <memory>

#include "platform/ClientSerialData.h"

CGlobalUnits g_GlobalUnits;

namespace {

std::function<CClientSerialDataImpl*()>& SerialFactory() {
  static std::function<CClientSerialDataImpl*()> factory;
  return factory;
}

std::unique_ptr<CClientSerialDataImpl> MakeSerialBridge() {
  auto& factory = SerialFactory();
  return std::unique_ptr<CClientSerialDataImpl>(factory ? factory() : __createClientSerialData());
}

// A bridge writes at most size - 1 bytes and a NUL; the last byte is cleared again so a
// misbehaving backend still leaves a terminated text.
template <std::size_t N>
bool AskBridge(char (&buffer)[N], int (CClientSerialDataImpl::*op)(char*, int)) {
  std::memset(buffer, 0, N);
  auto bridge = MakeSerialBridge();
  if (!bridge) return false;
  ((*bridge).*op)(buffer, static_cast<int>(N));
  buffer[N - 1] = '\0';
  return buffer[0] != '\0';
}

}  // namespace

CGlobalUnits::CGlobalUnits() = default;
CGlobalUnits::~CGlobalUnits() = default;

void CGlobalUnits::SetSerialBridgeFactoryForTesting(std::function<CClientSerialDataImpl*()> factory) {
  SerialFactory() = std::move(factory);
}

bool CGlobalUnits::GetClientSerial(tagClientSerial& serial) {
  return AskBridge(serial.serial, &CClientSerialDataImpl::ClientSerialData);
}

bool CGlobalUnits::GetPhoneNumber(tagClientPhoneNumber& number) {
  return AskBridge(number.number, &CClientSerialDataImpl::PhoneNumber);
}
