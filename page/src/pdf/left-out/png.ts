// Stands in for the PDF library's PNG decoder when the page is built: the play's PDF holds no
// images, and the decoder readies its tables as the library loads.
const NOT_BUILT = 'Images are not part of this build.';

export default {
  decode(): never {
    throw new Error(NOT_BUILT);
  },
  toRGBA8(): never {
    throw new Error(NOT_BUILT);
  },
};
