// harbour_builder: writes the modern sample database into a snapshot file at build time.
#include "samples/bookshop/SampleBuilder.h"

int main(int argc, char** argv) {
    return sample::buildSampleSnapshot(argc, argv, "harbour", sample::harbourServer, sample::harbourRows);
}
