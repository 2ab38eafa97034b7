// A blocking HTTP client over libcurl's easy interface: one object per request target, one
// call that performs the whole transfer on the calling thread and collects the body in
// memory, and a readable error text when it fails. CCurlHttpQuery issues a GET,
// CCurlHttpPost a POST with a text body. libcurl is opened when the first transfer is
// prepared (core/curl_library.h); when it cannot be, that transfer fails with the reason.
//
// Only http and https are spoken (redirects are not followed); TLS peers are verified against
// the CA file when one is set, else the system's store; a body larger than the response limit
// ends the transfer; a transfer without a total time-out still ends when nothing arrives for
// a minute. Verbose logs carry neither bodies, cookies, authorisation headers nor query texts.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/curl_library.h"
#include "core/unite_base.h"

class CCurlHttpBase : public CUniteBase {
 public:
  static constexpr size_t kDefaultMaxResponseSize = 64u << 20;

  // address: UTF-8; reserved: ignored; time-outs in milliseconds, 0 = libcurl's default
  // (connect) or no limit (total).
  CCurlHttpBase(const std::string& address, int reserved, uint32_t connectTimeoutMs, uint32_t totalTimeoutMs);
  ~CCurlHttpBase() override;
  CCurlHttpBase(const CCurlHttpBase&) = delete;
  CCurlHttpBase& operator=(const CCurlHttpBase&) = delete;

  void Init() override;
  virtual bool Prepare();
  // Performs the transfer; true when libcurl completed it (whatever the HTTP status).
  virtual bool Request();
  virtual bool Perform();
  // keep false frees the header list and the easy handle.
  virtual void Cleanup(bool keep);
  virtual bool SetOptions();
  virtual bool SetMethodOptions() { return true; }
  virtual bool PrePerform() { return true; }
  virtual bool PostPerform(CURLcode code) { return true; }
  virtual void FreeHeaders();
  // Appends a header line (after the two default lines); true when libcurl accepted it.
  virtual bool AddHeader(const char* line);
  virtual void ResetResponse();
  virtual bool initCurl();
  virtual bool InitHeaders();
  virtual void OnDebug(curl_infotype type, const char* data, size_t size);
  virtual size_t OnWrite(const char* data, size_t size, size_t count);

  const char* GetResponse() const { return response_.data(); }
  size_t GetResponseSize() const { return response_.size(); }
  const std::string& Response() const { return response_; }
  long ResponseCode() const;

  void SetVerbose(bool verbose) { verbose_ = verbose; }
  void SetCaFile(const std::string& caFile) { caFile_ = caFile; }
  void SetProxy(const std::string& proxy) { proxy_ = proxy; }
  void SetMaxResponseSize(size_t bytes) { maxResponseSize_ = bytes; }
  // A flag that, once set (from any thread), ends the running transfer within about a second
  // as failed; null: none.
  void SetAbortFlag(const std::atomic<bool>* flag) { abort_ = flag; }
  const std::string& Address() const { return address_; }

 protected:
  // Opens libcurl for this object (the process opens it once); false with the reason as the
  // error text when it cannot be.
  bool OpenCurl();

  const CurlLibrary* curlLib_ = nullptr;  // set by OpenCurl, before curl_ and headers_
  CURL* curl_ = nullptr;
  curl_slist* headers_ = nullptr;
  uint32_t connectTimeoutMs_ = 0;
  uint32_t totalTimeoutMs_ = 0;
  bool verbose_ = false;
  std::string address_;
  std::string caFile_;
  std::string response_;
  std::string proxy_;
  std::string url_;  // the normalised address handed to libcurl
  size_t maxResponseSize_ = kDefaultMaxResponseSize;
  std::atomic<bool> inTransfer_{false};
  const std::atomic<bool>* abort_ = nullptr;
};

class CCurlHttpQuery : public CCurlHttpBase {
 public:
  using CCurlHttpBase::CCurlHttpBase;
};

class CCurlHttpPost : public CCurlHttpBase {
 public:
  using CCurlHttpBase::CCurlHttpBase;
  bool SetMethodOptions() override;

  // Sent unchanged as the form body (text: libcurl measures it up to the first NUL).
  std::string body;
};
