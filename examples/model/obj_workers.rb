# Reading the plain chunks of a large OBJ file side by side: a few forked
# workers each compute every few chunks (ObjRuns.compute, which needs only
# the chunk's text) and send the numbers back packed; the reader takes the
# results in file order, as if it had computed them itself. A small file,
# or a system without fork, is read in this process.
require 'etc'
require_relative 'obj_runs'

module VorluxExample
  module ObjWorkers
    MIN_BYTES = 16 << 20
    MAX_WORKERS = 4

    module_function

    # VORLUX_OBJ_WORKERS sets it (1: read in this process only).
    def count
      wanted = ENV['VORLUX_OBJ_WORKERS'].to_s
      n = wanted =~ /\A\d+\z/ ? wanted.to_i : [Etc.nprocessors, MAX_WORKERS].min
      [n, 1].max
    end

    # Yields the computed result (or nil) of each piece [kind, start, end,
    # line] of `text`, in order.
    def each_result(text, pieces, &block)
      workers = count
      if workers < 2 || text.bytesize < MIN_BYTES || !Process.respond_to?(:fork) || pieces.size < 2
        pieces.each { |kind, s, e, _| yield ObjRuns.compute(kind, text.byteslice(s, e - s)) }
        return
      end
      side_by_side(text, pieces, workers, &block)
    end

    def side_by_side(text, pieces, workers)
      readers = []
      pids = []
      workers.times do |w|
        reader, writer = IO.pipe
        pids << fork { work(text, pieces, w, workers, readers + [reader], writer) }
        writer.close
        readers << reader
      end
      pieces.each_with_index do |(kind, s, e, _), i|
        result = receive(readers[i % workers])
        # A worker that died leaves its pieces to this process.
        result = ObjRuns.compute(kind, text.byteslice(s, e - s)) if result == :lost
        yield result
      end
    ensure
      readers.each(&:close)
      pids.each do |pid|
        begin
          Process.kill('TERM', pid)
        rescue SystemCallError
          nil # already gone
        end
        Process.wait(pid)
      end
    end

    # In the worker: its pieces, one message each; it ends without running
    # the process's exit handlers (those belong to the reading process).
    def work(text, pieces, w, workers, readers, writer)
      readers.each(&:close)
      pieces.each_with_index do |(kind, s, e, _), i|
        next unless i % workers == w
        data = Marshal.dump(pack(ObjRuns.compute(kind, text.byteslice(s, e - s))))
        writer.write([data.bytesize].pack('Q'), data)
      end
    ensure
      writer.close
      exit!(0)
    end

    def receive(io)
      head = io.read(8)
      return :lost unless head && head.bytesize == 8
      size = head.unpack('Q').first
      data = io.read(size)
      return :lost unless data && data.bytesize == size
      unpack(Marshal.load(data))
    end

    def pack(result)
      return nil unless result
      if result[0] == :values
        [:values, result[1], result[2].pack('d*')]
      else
        _, v, t, n, sizes, lows, highs = result
        packed_sizes = sizes.all? { |k| k == 3 } ? sizes.size : sizes.pack('l*')
        [:faces, v.pack('l*'), t && t.pack('l*'), n && n.pack('l*'), packed_sizes, lows, highs]
      end
    end

    def unpack(message)
      return nil unless message
      return [:values, message[1], message[2].unpack('d*')] if message[0] == :values
      _, v, t, n, sizes, lows, highs = message
      sizes = sizes.is_a?(Integer) ? Array.new(sizes, 3) : sizes.unpack('l*')
      [:faces, v.unpack('l*'), t && t.unpack('l*'), n && n.unpack('l*'), sizes, lows, highs]
    end
  end
end
