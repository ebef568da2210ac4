# Helpers of the kernel, quality, imager and post-processing suites.
require_relative 'render_scene_helpers'

module SettersHelpers
  include RenderScene

  # The message part of each ERROR line written while the block ran (the
  # logging library's prefix up to "] " dropped).
  def error_messages_during(&block)
    errors_during(&block).map { |line| line.sub(/\A[^\]]*\] /, '') }
  end
end
