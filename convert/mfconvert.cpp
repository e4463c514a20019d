// Placeholder: replaced by the real program.
namespace mfconvert {}
