/*
 * Only the transport differs from the TheNetNode base: a serial transport built from the port text
 * and baud. Entering and leaving host mode are inherited unchanged.
 */
#pragma once
// TheNetNode on a serial line.
#include "driver/uHostmodeTNN.h"

class TTNC3HostmodeTNNSerial final : public TTNC3HostmodeTNN {
public:
  TTNC3HostmodeTNNSerial(std::string port, int baud, TDriverEnv env = {})
      : TTNC3HostmodeTNN(std::move(port), baud, std::move(env)) {}
  ~TTNC3HostmodeTNNSerial() override { StopWorker(); }
  TTransportKind Kind() const override { return tkTNNSerial; }

protected:
  std::shared_ptr<ITransport> CreateTransport() override {
    return std::make_shared<TSerialTransport>(GetPort(), GetBaud());
  }
};
