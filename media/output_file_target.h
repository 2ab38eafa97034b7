// A conversion's output written into a work file of the program's safe outputs
// (core/safe_output.h): the engine writes, reads back and seeks through the file, the caller
// commits it under its final name once the conversion succeeded (or lets it go).
//
//   COutputJob job;
//   auto file = job.CreateFile(folder, OutputModeFromSource(source), &why);
//   MCOutputFileTarget target(*file);
//   if (converter.Convert(source, "clip.mp4", target, job) == 0) file->Commit({L"clip", L"mp4"});
#pragma once

#include "media/output_io.h"

class COutputFile;

class MCOutputFileTarget : public IMCOutputTarget {
 public:
  // The file stays the caller's; it must outlive the conversion.
  explicit MCOutputFileTarget(COutputFile& file) : file_(file) {}

  // A write the file refuses gives AVERROR(ENOSPC) for a full disk, else AVERROR(EIO); the
  // file keeps its failure, so that its commit fails too.
  int Write(const std::uint8_t* data, int size) override;
  int Read(std::uint8_t* data, int size) override;
  std::int64_t Seek(std::int64_t offset, int whence) override;
  std::int64_t Size() override;

 private:
  COutputFile& file_;
};
