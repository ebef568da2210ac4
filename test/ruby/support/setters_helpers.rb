# Helpers of the kernel, quality, imager and post-processing suites: the
# messages of ERROR lines, and snapshots of a node's pin values.
require_relative 'render_scene_helpers'

module SettersHelpers
  include RenderScene

  # The message part of each ERROR line written while the block ran (the
  # logging library's prefix up to "] " dropped).
  def error_messages_during(&block)
    errors_during(&block).map { |line| line.sub(/\A[^\]]*\] /, '') }
  end

  # The values of `pins` on `node`, by pin id.
  def pin_values(node, pins)
    pins.map { |id| [id, pin(node, id)] }.to_h
  end

  # The whole render target as the probe sees it: its inputs by pin and their
  # pin values, to show that a refused document changed nothing.
  def render_scene_snapshot
    [CAMERA, ENVIRONMENT, IMAGER, KERNEL, POSTPROC, FILM].map do |id|
      node = input(id)
      [id, node, node && P.describe(node)]
    end
  end
end
