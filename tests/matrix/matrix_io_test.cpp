// Text and binary files of vectors and matrices: exact layouts, round trips, and readers
// that fail without touching a given destination.
#include "matrix/matrix_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "error/error.h"
#include "support/dense_reference.h"
#include "support/records.h"

namespace {

// A temporary file holding the given text or bytes, positioned at its start.
FILE *StreamOf(const std::string &bytes) {
  // The temporary file is open for both reading and writing and goes away when closed, so each
  // caller owns the stream and has to close it.
  FILE *f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Besides going back to the start, this is the repositioning that C requires between writing to
  // a stream and reading from it.
  std::rewind(f);
  return f;
}

std::string Contents(FILE *f) {
  // The read position moves to the end of the file, so a test that goes on to read a record has to
  // rewind first.
  std::rewind(f);
  std::string s;
  // The character is kept as an int so that a byte of value 255 is not mistaken for EOF, which
  // matters for the binary files.
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

template <class T>
std::string Bytes(const std::vector<T> &v) {
  // The bytes are copied as they lie in memory, so the expected files have the byte order of the
  // machine that runs the test.
  return std::string(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(T));
}

TEST(MatrixText, PrintsOneLinePerRowInTheCallersFormat) {
  Dense d(2, 2);
  d(0, 0) = 1, d(0, 1) = 2, d(1, 0) = 3, d(1, 1) = 4;
  MatrixPtr X = MatrixFrom(d);
  FILE *f = std::tmpfile();
  EXPECT_EQ(kb_PrintMatrix(f, X.get(), nullptr), 1);
  // Values come out row by row although the matrix stores them by columns. The default format ends
  // each number with a tab, the last in a row included.
  EXPECT_EQ(Contents(f), "  1.000\t  2.000\t\n  3.000\t  4.000\t\n");
  std::fclose(f);

  VectorPtr x = VectorFrom({1.5, -0.25});
  f = std::tmpfile();
  EXPECT_EQ(kb_PrintVector(f, x.get(), MATRIX_FILE_FORMAT), 1);
  EXPECT_EQ(Contents(f), "  1.50000000000000e+00  -2.50000000000000e-01 \n");
  EXPECT_EQ(kb_PrintVector(f, nullptr, nullptr), 0);
  EXPECT_EQ(kb_PrintMatrix(f, nullptr, nullptr), 0);
  std::fclose(f);
}

TEST(MatrixText, ReadsRowByRowAndStopsAtTheFirstBadNumber) {
  MatrixPtr X = MatrixFrom(Dense(2, 2, -9.0));
  FILE *f = StreamOf("1 2\n3    4\n");
  EXPECT_EQ(kb_ReadMatrix(f, X.get()), 1);
  std::fclose(f);
  EXPECT_EQ(DenseOf(X.get())(0, 1), 2.0);
  EXPECT_EQ(DenseOf(X.get())(1, 0), 3.0);
  EXPECT_EQ(DenseOf(X.get())(1, 1), 4.0);

  // The text reader stores numbers as it goes: after 1, 2 and 3 the input ends, so those three
  // stay and only entry (1, 1) keeps its -9. The binary readers tested below leave the destination
  // whole on failure.
  X = MatrixFrom(Dense(2, 2, -9.0));
  f = StreamOf("1 2\n3\n");
  EXPECT_EQ(kb_ReadMatrix(f, X.get()), 0);
  std::fclose(f);
  EXPECT_EQ(ValuesOf(X.get()), (std::vector<double>{1.0, 3.0, 2.0, -9.0}));  // storage order

  VectorPtr x = VectorFrom({-9.0, -9.0, -9.0});
  // Reading stops at abc, so the 3 behind it is never stored and the last two elements keep -9.
  f = StreamOf("1.5e0 abc 3");
  EXPECT_EQ(kb_ReadVector(f, x.get()), 0);
  EXPECT_EQ(kb_ReadVector(f, nullptr), 0);
  EXPECT_EQ(kb_ReadMatrix(f, nullptr), 0);
  std::fclose(f);
  EXPECT_EQ(ValuesOf(x.get()), (std::vector<double>{1.5, -9.0, -9.0}));
}

TEST(MatrixText, FullPrecisionRoundTrip) {
  const Dense d = RandomDense(3, 4, 91);
  MatrixPtr X = MatrixFrom(d), Y = MatrixFrom(Dense(3, 4));
  FILE *f = std::tmpfile();
  ASSERT_EQ(kb_PrintMatrix(f, X.get(), MATRIX_FILE_FORMAT), 1);
  std::rewind(f);
  ASSERT_EQ(kb_ReadMatrix(f, Y.get()), 1);
  std::fclose(f);
  // The file format keeps 14 decimals, so a value between 1 and 10 can be off by 5e-15 after a
  // round trip.
  EXPECT_LT(MaxAbsDifference(DenseOf(Y.get()), d), 1e-14);  // 15 significant digits
}

TEST(MatrixBinary, LayoutAndRoundTrips) {
  QuietErrors quiet;
  const std::vector<double> v = {1.0 / 3.0, -2.5, 1e300};
  VectorPtr x = VectorFrom(v);
  FILE *f = std::tmpfile();
  ASSERT_EQ(OutVectorDouble(f, x.get()), 1);
  // A vector record is a tag and a length as 32-bit integers, then the values: 8 + 24 = 32 bytes
  // here. The tag tells the reader whether doubles or floats follow.
  std::string expected = Bytes(std::vector<int32_t>{4104, 3}) + Bytes(v);
  EXPECT_EQ(Contents(f), expected);
  std::rewind(f);
  // Given no destination, InVector creates the vector and the caller must free it, which the smart
  // pointer does.
  VectorPtr back(InVector(f, nullptr));
  ASSERT_TRUE(back);
  EXPECT_EQ(ValuesOf(back.get()), v);
  // The reader must stop right behind its record so that another one can follow in the same file.
  EXPECT_EQ(std::ftell(f), static_cast<long>(expected.size()));
  std::fclose(f);

  // The 1e300 used above is beyond the range of float, so this record needs smaller values.
  const std::vector<double> small = {1.0 / 3.0, -2.5, 0.1};
  x = VectorFrom(small);
  f = std::tmpfile();
  ASSERT_EQ(OutVectorFloat(f, x.get()), 1);
  const std::vector<float> as_float = {1.0f / 3.0f, -2.5f, 0.1f};
  EXPECT_EQ(Contents(f), Bytes(std::vector<int32_t>{4100, 3}) + Bytes(as_float));
  std::rewind(f);
  back.reset(InVector(f, nullptr));
  ASSERT_TRUE(back);
  // What comes back is the float widened to double, so 1/3 returns as 1.0f / 3.0f and not as the
  // original double.
  for (int i = 0; i < 3; i++) EXPECT_EQ(back->v[i], static_cast<double>(as_float[i]));
  std::fclose(f);

  const Dense d = RandomDense(2, 3, 92);
  MatrixPtr X = MatrixFrom(d), Y = MatrixFrom(Dense(2, 3));
  f = std::tmpfile();
  ASSERT_EQ(OutMatrixDouble(f, X.get()), 1);
  // A matrix header has three integers, the tag, rows and columns. The values follow in storage
  // order, by columns, unlike in the text files.
  EXPECT_EQ(Contents(f), Bytes(std::vector<int32_t>{8200, 2, 3}) + Bytes(d.a));
  std::rewind(f);
  // With a destination the same pointer is returned, so it must not be handed to a second owner.
  ASSERT_EQ(InMatrix(f, Y.get()), Y.get());  // into a given matrix of the stored size
  EXPECT_EQ(ValuesOf(Y.get()), d.a);
  std::fclose(f);

  f = std::tmpfile();
  ASSERT_EQ(OutMatrixFloat(f, X.get()), 1);
  std::rewind(f);
  MatrixPtr Z(InMatrix(f, nullptr));
  ASSERT_TRUE(Z);
  for (size_t k = 0; k < d.a.size(); k++) EXPECT_EQ(Z->M[k], static_cast<double>(static_cast<float>(d.a[k])));
  std::fclose(f);

  EXPECT_EQ(OutVectorDouble(nullptr, x.get()), 0);
  f = StreamOf("");
  EXPECT_EQ(OutMatrixFloat(f, nullptr), 0);
  // A null name asks for a change of mode on the same stream, which a platform may refuse. freopen
  // has closed the stream in that case, so the checks and the fclose are skipped.
  f = std::freopen(nullptr, "rb", f);  // writes to a read-only stream fail
  if (f) {
    EXPECT_EQ(OutVectorDouble(f, x.get()), 0);
    EXPECT_EQ(OutMatrixDouble(f, X.get()), 0);
    std::fclose(f);
  }
}

// Records that must be refused: the stream goes back to where it was, a given destination
// keeps its values, and nothing is recorded.
TEST(MatrixBinary, RefusedRecordsRestoreTheStreamAndTheDestination) {
  QuietErrors quiet;
  const std::vector<double> three = {1.0, 2.0, 3.0}, four = {1.0, 2.0, 3.0, 4.0};
  // Because the record starts at offset 3, a reader that merely rewinds to 0 on failure is caught.
  const std::string prefix = "xyz";  // the record starts mid-file
  struct Case {
    const char *why;
    std::string record;
    bool matrix;
    // A record of length 4 would be read without error into a new vector, so that case runs only
    // with a given one of length 3.
    bool given_only = false;  // a valid record for a created destination
  };
  // The cut records still contain whole values: 20 of 24 bytes is two doubles and a half. A reader
  // that filled the destination directly would have changed it before it noticed the end of the
  // file.
  const Case cases[] = {
      {"vector record read as a matrix", Bytes(std::vector<int32_t>{4104, 3}) + Bytes(three), true},
      {"matrix record read as a vector", Bytes(std::vector<int32_t>{8200, 3, 1}) + Bytes(three), false},
      {"stored length differs from the given vector", Bytes(std::vector<int32_t>{4104, 4}) + Bytes(four), false, true},
      {"values cut short", Bytes(std::vector<int32_t>{4104, 3}) + Bytes(three).substr(0, 20), false},
      {"float values cut short", Bytes(std::vector<int32_t>{4100, 3}) + std::string(8, '\0'), false},
      {"header cut short", Bytes(std::vector<int32_t>{8200, 3}), true},
      {"unknown tag", Bytes(std::vector<int32_t>{4108, 3}) + Bytes(three), false},
      {"zero length", Bytes(std::vector<int32_t>{4104, 0}), false},
      {"negative columns", Bytes(std::vector<int32_t>{8200, 3, -1}) + Bytes(three), true},
      {"matrix values cut short", Bytes(std::vector<int32_t>{8200, 3, 1}) + Bytes(three).substr(0, 16), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.why);
    for (int given = c.given_only ? 1 : 0; given < 2; given++) {
      FILE *f = StreamOf(prefix + c.record);
      std::fseek(f, static_cast<long>(prefix.size()), SEEK_SET);
      // Clearing the error first makes the check for 0 below speak of this one read.
      kb_ClearError();
      if (c.matrix) {
        // The 3 by 1 size agrees with the headers that store 3 and 1, so those reads cannot be
        // refused for a size mismatch.
        MatrixPtr X = MatrixFrom(Dense(3, 1, -7.0));
        TMatrix dest = given ? X.get() : nullptr;
        EXPECT_EQ(InMatrix(f, dest), nullptr);
        EXPECT_EQ(ValuesOf(X.get()), std::vector<double>(3, -7.0));
      } else {
        VectorPtr x = VectorFrom({-7.0, -7.0, -7.0});
        TVector dest = given ? x.get() : nullptr;
        EXPECT_EQ(InVector(f, dest), nullptr);
        EXPECT_EQ(ValuesOf(x.get()), std::vector<double>(3, -7.0));
      }
      EXPECT_EQ(std::ftell(f), static_cast<long>(prefix.size()));
      EXPECT_EQ(kb_GetError(), 0);
      std::fclose(f);
    }
  }

  // A corrupt header that claims far more values than the file holds is refused before
  // anything is allocated for it (creating it would record ERR_OUT_OF_MEMORY).
  FILE *f = StreamOf(Bytes(std::vector<int32_t>{8200, 50000, 50000}) + Bytes(three));
  kb_ClearError();
  EXPECT_EQ(InMatrix(f, nullptr), nullptr);
  EXPECT_EQ(kb_GetError(), 0);
  EXPECT_EQ(std::ftell(f), 0L);
  std::fclose(f);
}

}  // namespace
