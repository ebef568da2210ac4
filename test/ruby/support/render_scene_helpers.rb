# Readers of the render scene through the engine probe: the render target's
# inputs by pin, their values, and the plug-in's log lines since a mark.
require_relative 'test_helper'

VorluxTest.load_plugin('vorluxsu16')
VorluxTest.load_probe

module RenderScene
  # The renderer's grey background (0.5, gamma-encoded) in an 8-bit picture.
  GREY = (0.5**(1 / 2.2) * 255).round

  # [x0, y0, x1, y1) of the pixels of a probe picture that are not the grey
  # background, or nil.
  def covered(pic)
    w = pic['width']
    xs = []
    ys = []
    pic['rgba'].unpack('C*').each_slice(4).each_with_index do |(r, g, b, _), i|
      next if [r, g, b] == [GREY, GREY, GREY]
      xs << i % w
      ys << i / w
    end
    xs.empty? ? nil : [xs.min, ys.min, xs.max + 1, ys.max + 1]
  end

  P = VorluxProbe

  # Render-target pins of the setters' inputs.
  CAMERA = 19
  ENVIRONMENT = 43
  IMAGER = 78
  KERNEL = 89
  POSTPROC = 136
  FILM = 311

  module_function

  def target
    P.render_target
  end

  # The node on `pin` of `node` (the render target when not given).
  def input(pin, node = target)
    node && P.input(node, pin)
  end

  def type_of(node)
    node && P.describe(node)['type']
  end

  def pin(node, id)
    P.pin(node, id)
  end

  def camera
    input(CAMERA)
  end

  def environment
    input(ENVIRONMENT)
  end

  def sun
    input(231, environment)
  end

  def kernel
    input(KERNEL)
  end

  def resolution
    pin(input(FILM), 198)
  end

  # The main log's text written after `mark` (a length of main_log_text).
  def log_since(mark)
    VorluxTest.main_log_text[mark..-1] || ''
  end

  def log_mark
    VorluxTest.main_log_text.size
  end

  # ERROR lines of the main log written while the block ran.
  def errors_during
    mark = log_mark
    yield
    log_since(mark).lines.select { |l| l.start_with?('E') }.map(&:chomp)
  end

  # Render-control calls the engine saw while the block ran.
  def render_calls_during
    P.clear_render_calls
    yield
    P.render_calls
  end

  def settings(hash)
    require 'json'
    JSON.generate(hash)
  end
end
