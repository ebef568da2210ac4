# Progress of the driver's phases on a terminal: one line, rewritten in
# place, that says the phase, how much of it is done and how fast it goes.
# Work done in Ruby reports as it goes (`tick`); while one long call into
# the plug-in runs, Ruby cannot print, so a small shell loop started for
# that call says how long it has been running. Away from a terminal
# (a log, a test) nothing is printed.
module VorluxExample
  class Progress
    # Seconds between two lines, and before the first one.
    EVERY = 1.0

    def initialize(io = $stderr)
      @io = io
      @live = io.respond_to?(:tty?) && io.tty?
      @phase = nil
    end

    def live?
      @live
    end

    # Starts a phase of `total` units (nil when unknown), named `unit`.
    def start(name, total = nil, unit = nil)
      @phase = name
      @total = total
      @unit = unit
      @started = now
      @shown = @started
      @printed = false
    end

    # `done` units of the phase are done.
    def tick(done)
      return unless @live && @phase
      t = now
      return if t - @shown < EVERY
      @shown = t
      rate = done / [t - @started, 1e-9].max
      of = @total ? " of #{number(@total)}" : ''
      show(format('%s: %s%s %s (%s %s/s, %.0f s)', @phase, number(done), of, @unit, number(rate.round), @unit,
                  t - @started))
    end

    # The same progress for a part of the phase that starts at `base`.
    def offset(base)
      Offset.new(self, base)
    end

    Offset = Struct.new(:progress, :base) do
      def tick(done)
        progress.tick(base + done)
      end

      def wait(what, &block)
        progress.wait(what, &block)
      end
    end

    # Runs one long call; on a terminal a line says what it waits for and
    # for how long, every second or so.
    def wait(what)
      return yield unless @live
      label = "#{@phase}: #{what}"
      script = 'i=0; while sleep 1; do i=$((i+1)); printf "\r\033[K%s, %d s" "$0" "$i" >&2; done'
      pid = Process.spawn('sh', '-c', script, label, err: @io, out: File::NULL, in: File::NULL)
      begin
        yield
      ensure
        Process.kill('TERM', pid)
        Process.wait(pid)
        @printed = true
        finish_line
      end
    end

    # Ends the phase's line, if one was printed.
    def finish
      finish_line
      @phase = nil
    end

    private

    def show(text)
      @io.print("\r\e[K#{text}")
      @io.flush
      @printed = true
    end

    def finish_line
      return unless @printed
      @io.print("\r\e[K")
      @io.flush
      @printed = false
    end

    def number(n)
      n.to_s.reverse.scan(/\d{1,3}/).join(',').reverse
    end

    def now
      Process.clock_gettime(Process::CLOCK_MONOTONIC)
    end
  end
end
