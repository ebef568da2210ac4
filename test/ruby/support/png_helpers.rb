# A small PNG reader for the preview files: checks the signature and every
# chunk's CRC, reads the header and inflates the image data, so that a file
# that only looks like a PNG does not pass.
require 'zlib'

module PngHelpers
  SIGNATURE = "\x89PNG\r\n\x1a\n".b

  Png = Struct.new(:width, :height, :bit_depth, :colour_type, :interlace, :chunks, :rows)

  module_function

  # The decoded file, or raises with what is wrong with it.
  def read_png(path)
    data = File.binread(path)
    raise "#{path}: no PNG signature" unless data.start_with?(SIGNATURE)
    at = SIGNATURE.size
    chunks = []
    idat = ''.b
    header = nil
    while at < data.size
      length, type = data[at, 8].unpack('Na4')
      body = data[at + 8, length]
      crc = data[at + 8 + length, 4].unpack('N')[0]
      raise "#{path}: bad CRC in #{type}" unless Zlib.crc32(type + body) == crc
      chunks << type
      header = body.unpack('NNCCCCC') if type == 'IHDR'
      idat << body if type == 'IDAT'
      at += 12 + length
      break if type == 'IEND'
    end
    raise "#{path}: no header" unless header
    width, height, depth, colour, _compression, _filter, interlace = header
    raw = Zlib::Inflate.inflate(idat)
    stride = width * 4
    raise "#{path}: #{raw.bytesize} bytes of rows" unless raw.bytesize == height * (stride + 1)
    Png.new(width, height, depth, colour, interlace, chunks, unfilter(raw, width, height))
  end

  # The image rows with the PNG row filters undone (4 bytes per pixel).
  def unfilter(raw, width, height)
    stride = width * 4
    previous = Array.new(stride, 0)
    Array.new(height) do |y|
      filter = raw.getbyte(y * (stride + 1))
      line = raw.byteslice(y * (stride + 1) + 1, stride).bytes
      line.each_index do |i|
        a = i >= 4 ? line[i - 4] : 0
        b = previous[i]
        c = i >= 4 ? previous[i - 4] : 0
        line[i] = (line[i] + case filter
                             when 0 then 0
                             when 1 then a
                             when 2 then b
                             when 3 then (a + b) / 2
                             when 4 then paeth(a, b, c)
                             else raise "unknown filter #{filter}"
                             end) & 0xff
      end
      previous = line
    end
  end

  def paeth(a, b, c)
    p = a + b - c
    pa = (p - a).abs
    pb = (p - b).abs
    pc = (p - c).abs
    return a if pa <= pb && pa <= pc
    pb <= pc ? b : c
  end
end
