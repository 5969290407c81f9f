#pragma once
/// A stream that computes a cryptographic digest of everything written to it.
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/container/ixvcl.h"

/// Hash algorithms by the 16-bit identifiers of the Windows cryptography API,
/// which callers and stored settings use to name them.
constexpr std::uint16_t CALG_MD2 = 0x8001;
constexpr std::uint16_t CALG_MD4 = 0x8002;
constexpr std::uint16_t CALG_MD5 = 0x8003;
constexpr std::uint16_t CALG_SHA1 = 0x8004;
constexpr std::uint16_t CALG_SSL3_SHAMD5 = 0x8008;
constexpr std::uint16_t CALG_SHA_256 = 0x800C;
constexpr std::uint16_t CALG_SHA_384 = 0x800D;
constexpr std::uint16_t CALG_SHA_512 = 0x800E;

/// Raised by TIXHashStream when the hash provider fails.
class EIXHashError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct evp_md_st;
struct evp_md_ctx_st;

/// Unbuffered, each Write goes into the hash at once and the stream can neither
/// be read nor seeked. Buffered, the bytes are kept in memory (readable, seekable,
/// savable) and hashed as a whole when the digest is asked for.
class TIXHashStream : public TStream {
 public:
  /// Raises EIXHashError "Unable to use CryptoAPI" when no hash context can be had
  /// and "Unable to create Crypto Hash" for an algorithm the provider lacks.
  TIXHashStream(std::uint16_t Algorithm, bool Buffered);
  ~TIXHashStream() override;
  TIXHashStream(const TIXHashStream&) = delete;
  TIXHashStream& operator=(const TIXHashStream&) = delete;

  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;

  /// The digest as lower-case hexadecimal text; it completes the hash, so later
  /// calls return the same text. Empty when the provider cannot hand out the value.
  std::string GetHash();

  void SaveToStream(TStream* Stream);
  void LoadFromStream(TStream* Stream);
  void SaveToFile(const std::string& FileName);
  void LoadFromFile(const std::string& FileName);

 private:
  void RequireBuffered(const char* Operation) const;
  void AddHashData(const void* Buffer, std::size_t Count);

  struct MDFree {
    void operator()(evp_md_st* p) const;
  };
  struct CtxFree {
    void operator()(evp_md_ctx_st* p) const;
  };

  std::unique_ptr<TMemoryStream> m_MemStream;
  std::unique_ptr<evp_md_st, MDFree> m_CryptProvider;   // the fetched algorithm
  std::unique_ptr<evp_md_ctx_st, CtxFree> m_CryptHash;  // the running hash
  bool m_Finished = false;
  std::string m_Digest;
};
